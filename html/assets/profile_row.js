// One row of the profiles table: its elements, made once, and the painting of a row's reading
// into them, which touches only the cells whose reading changed.
import { numberOf } from './format.js';
import { element } from './dom.js';
import { COLUMNS, displayName, searchText } from './profile_columns.js';
import { RowMenu } from './row_menu.js';
import { RowFeedback } from './row_feedback.js';

const TEXT = {
  open: 'Buka',
  select: (name) => `Pilih ${name}`,
  openLabel: (name) => `Buka ${name} di browser`,
  menuLabel: (name) => `Aksi lain untuk ${name}`,
  inWindow: 'Tampil di jendela browser',
};

// Writes one cell from its view {text, title, badge, error, code, time}; the caller has checked
// that the view changed. The text goes into the cell's inner box, whose height the style sheet
// fixes, so no update changes the height of a row.
function paintCell(td, box, view) {
  td.title = view.title || '';
  td.classList.toggle('error', Boolean(view.error));
  td.classList.toggle('flagged', Boolean(view.flag));
  if (view.error) td.dataset.error = String(view.code);
  else delete td.dataset.error;
  if (view.state) td.dataset.state = view.state;
  // The reason shows as short words after the badge (drawn by the style sheet from the
  // attribute) and as the whole sentence in the title.
  if (view.reasonShort) {
    td.dataset.reason = view.reason;
    box.dataset.reasonShort = view.reasonShort;
  } else {
    delete td.dataset.reason;
    delete box.dataset.reasonShort;
  }
  if (view.badge) {
    box.replaceChildren(element('span', { className: `badge ${view.badge}`, textContent: view.text }));
  } else if (view.error) {
    // The tooltip is for the mouse; screen readers get the reason as text.
    box.replaceChildren(element('span', { className: 'error-mark', textContent: view.text }), element('span', { className: 'sr-only', textContent: `: ${view.reason}` }));
  } else if (view.flag) {
    box.replaceChildren(element('span', { className: 'flag-mark', textContent: '!', 'aria-hidden': 'true' }), view.text, element('span', { className: 'sr-only', textContent: ` (${view.reason})` }));
  } else if (view.time) {
    box.replaceChildren(element('time', { dateTime: view.time, textContent: view.text }));
  } else {
    box.textContent = view.text;
  }
}

const viewKey = (view) => `${view.text}\u0001${view.title || ''}\u0001${view.badge || ''}\u0001${view.error ? view.code : ''}\u0001${view.reasonShort || ''}`;

// The elements of a new row, not yet in the table: {tr, check, mark, open, more, note, cells,
// boxes} with the last painted reading of each cell (keys), the row's search text and name.
export function rowParts(id) {
  const check = element('input', { type: 'checkbox', dataset: { profileSelect: id } });
  const mark = element('span', { className: 'window-mark', title: TEXT.inWindow, hidden: true }, [
    element('span', { className: 'sr-only', textContent: TEXT.inWindow }),
  ]);
  const open = element('button', { type: 'button', className: 'button-plain open-button', textContent: TEXT.open, dataset: { action: 'open' } });
  const more = RowMenu.buttonFor('');
  const cells = new Map();
  const boxes = new Map();
  const tds = [element('td', { role: 'cell', className: 'col-select' }, [check])];
  for (const column of COLUMNS) {
    const box = element('div', { className: 'cell' });
    const td = element('td', { role: 'cell', className: column.num ? 'num' : '', dataset: { field: column.field, label: column.label } }, [box]);
    cells.set(column.field, td);
    boxes.set(column.field, box);
    tds.push(td);
  }
  const note = RowFeedback.noteFor();
  tds.push(element('td', { role: 'cell', className: 'actions' }, [note, mark, open, more]));
  const tr = element('tr', { role: 'row', dataset: { profileId: id } }, tds);
  return { tr, check, mark, open, more, note, cells, boxes, keys: new Map(), search: '', name: null, active: null };
}

// Writes a row's reading into its parts; `reasons` (StatusReasons or null) adds why the status
// reads as it does.
export function paintRow(record, row, reasons) {
  for (const column of COLUMNS) {
    const plain = column.view(row, column.key);
    const view = column.key === 'Loggenin' && reasons ? reasons.decorate(row, plain) : plain;
    const key = viewKey(view);
    if (record.keys.get(column.field) !== key) {
      record.keys.set(column.field, key);
      paintCell(record.cells.get(column.field), record.boxes.get(column.field), view);
    }
  }
  const name = displayName(row);
  if (record.name !== name) {
    record.name = name;
    record.check.setAttribute('aria-label', TEXT.select(name));
    record.open.setAttribute('aria-label', TEXT.openLabel(name));
    record.more.setAttribute('aria-label', TEXT.menuLabel(name));
  }
  const active = numberOf(row.IsActive) === 1;
  if (record.active !== active) {
    record.active = active;
    record.tr.classList.toggle('inactive', !active);
  }
  record.search = searchText(row);
}
