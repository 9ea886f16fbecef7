// Which rows of the profiles table are selected: the rows' boxes, "select all shown", and the
// delete button's count. Only rows on show count: a row hidden by a filter is never acted on.
// Event: 'change' (count) after every change of the selection or of the rows shown.
import { Emitter } from './emitter.js';

const deleteLabel = (count) => (count > 0 ? `Hapus yang dipilih (${count})` : 'Hapus yang dipilih');

export class ProfileSelection extends Emitter {
  // root: the panel holding the data-profiles parts; table: the ProfilesTable.
  constructor(root, table) {
    super();
    this.table = table;
    this.$ = (name) => root.querySelector(`[data-profiles="${name}"]`);
  }

  start() {
    this.$('select-all').addEventListener('change', (event) => this.selectAll(event.target.checked));
    this.$('body').addEventListener('change', (event) => {
      if (event.target.matches('input[data-profile-select]')) this.update();
    });
    this.table.on('placed', () => this.update());
  }

  ids() {
    const ids = [];
    for (const [id, record] of this.table.records) if (record.check.checked && !record.tr.hidden) ids.push(id);
    return ids;
  }

  selectAll(checked) {
    for (const record of this.table.visibleRecords()) record.check.checked = checked;
    this.update();
  }

  update() {
    const count = this.ids().length;
    const visible = this.table.visibleRecords().length;
    this.$('delete-selected').disabled = count === 0;
    this.$('delete-selected').textContent = deleteLabel(count);
    const all = this.$('select-all');
    all.checked = count > 0 && count === visible;
    all.indeterminate = count > 0 && count < visible;
    this.emit('change', count);
  }
}
