// The controls of the profiles table: the sortable column heads, the search field and filters,
// "apply again" after live updates, the add button, the rows' own buttons and their menu. Each
// control changes the order (and has the table apply it afresh) or starts an action on rows.
import { element } from './dom.js';
import { COLUMNS, foldText, MARKETPLACES, STATE_FILTERS } from './profile_columns.js';
import { toggleLabel } from './profile_pause.js';
import { RowMenu } from './row_menu.js';

const TEXT = {
  sortAsc: 'urut naik',
  sortDesc: 'urut turun',
};

export class ProfilesControls {
  // root: the panel holding the data-profiles parts; window: the browser window's commands;
  // openHistory(id, name): the status history's dialog; the others as their modules name them.
  constructor(root, { store, table, order, selection, deletion, form, pause, window, openHistory }) {
    this.store = store;
    this.table = table;
    this.order = order;
    this.selection = selection;
    this.deletion = deletion;
    this.form = form;
    this.pause = pause;
    this.window = window;
    this.openHistory = openHistory;
    this.menu = null; // made by start(): it needs the page
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start() {
    this.buildHead();
    this.fillFilters();
    this.menu = new RowMenu([
      { action: 'check', label: 'Cek sekarang' },
      { action: 'cookies', label: 'Lihat cookie' },
      { action: 'history', label: 'Riwayat' },
      { action: 'edit', label: 'Ubah' },
      { action: 'toggle-active', label: (id) => toggleLabel(this.store.get(id)) },
      { action: 'delete', label: 'Hapus', danger: true },
    ], (action, id) => this.run(action, id));
    this.table.on('dropped', (id) => this.menu.forget(id));
    this.$('add').addEventListener('click', () => this.form.open(null));
    this.$('delete-selected').addEventListener('click', () => this.deletion.ask(this.selection.ids()));
    this.$('body').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-action]');
      if (!button) return;
      const id = button.closest('tr').dataset.profileId;
      if (button.dataset.action === 'menu') this.menu.toggle(button, id);
      else this.run(button.dataset.action, id);
    });
    this.$('body').addEventListener('keydown', (event) => {
      const button = event.target.closest('button[data-action="menu"]');
      if (button) this.menu.onButtonKey(event, button, button.closest('tr').dataset.profileId);
    });
    this.$('search').addEventListener('input', () => this.setFilter({ terms: foldText(this.$('search').value).split(/\s+/).filter(Boolean) }));
    this.$('filter-marketplace').addEventListener('change', (event) => this.setFilter({ marketplace: event.target.value }));
    this.$('filter-state').addEventListener('change', (event) => this.setFilter({ state: event.target.value }));
    this.$('reset-filters').addEventListener('click', () => this.resetFilters());
    this.$('reapply').addEventListener('click', () => this.table.applyView());
    // "/" jumps to the search field from anywhere but a text field, as on many list pages.
    document.addEventListener('keydown', (event) => {
      if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
      const target = event.target;
      if (target.closest('input, textarea, select, [contenteditable="true"], dialog')) return;
      event.preventDefault();
      this.$('search').focus();
    });
  }

  buildHead() {
    const row = this.$('head');
    const selectAll = this.$('select-all');
    const cells = [element('th', { scope: 'col', role: 'columnheader', className: 'col-select' }, [selectAll])];
    for (const column of COLUMNS) {
      const button = element('button', { type: 'button', className: 'sort', dataset: { sort: column.key } }, [
        element('span', { textContent: column.label }),
        element('span', { className: 'sort-mark', 'aria-hidden': 'true' }),
      ]);
      button.addEventListener('click', () => this.sortBy(column.key));
      cells.push(element('th', { scope: 'col', role: 'columnheader', className: column.num ? 'num' : '', dataset: { column: column.field } }, [button]));
    }
    cells.push(element('th', { scope: 'col', role: 'columnheader', className: 'col-actions' }, [element('span', { className: 'sr-only', textContent: 'Aksi' })]));
    // The widths are fixed in the style sheet per column: a cell whose text changes never moves
    // the columns beside it.
    row.replaceChildren(...cells);
    this.showSort();
  }

  fillFilters() {
    this.$('filter-marketplace').replaceChildren(
      element('option', { value: '', textContent: 'Semua marketplace' }),
      ...MARKETPLACES.map((item) => element('option', { value: item.value, textContent: item.label })),
      element('option', { value: 'other', textContent: 'Lainnya' }),
    );
    this.$('filter-state').replaceChildren(...STATE_FILTERS.map((item) => element('option', { value: item.value, textContent: item.label })));
  }

  sortBy(key) {
    this.order.sortBy(key);
    this.showSort();
    this.table.applyView();
  }

  showSort() {
    const { sort } = this.order;
    for (const th of this.$('head').querySelectorAll('th[data-column]')) {
      const button = th.querySelector('button');
      const active = button.dataset.sort === sort.key;
      if (active) th.setAttribute('aria-sort', sort.dir === 1 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
      th.querySelector('.sort-mark').textContent = active ? (sort.dir === 1 ? '▲' : '▼') : '';
      button.title = active ? `${sort.dir === 1 ? TEXT.sortAsc : TEXT.sortDesc}; klik untuk membalik` : 'Klik untuk mengurutkan';
    }
  }

  setFilter(change) {
    this.order.setFilter(change);
    this.table.applyView();
  }

  resetFilters() {
    this.$('search').value = '';
    this.$('filter-marketplace').value = '';
    this.$('filter-state').value = '';
    this.order.clearFilter();
    this.table.applyView();
  }

  run(action, id) {
    if (!this.store.has(id)) return;
    if (action === 'edit') this.form.open(id);
    else if (action === 'delete') this.deletion.ask([id]);
    else if (action === 'toggle-active') this.pause.toggle(id);
    else if (action === 'open') this.window.open(id);
    else if (action === 'check') this.window.check(id);
    else if (action === 'cookies') this.window.cookies(id);
    else if (action === 'history') this.openHistory(id, this.store.get(id)?.Name);
  }
}
