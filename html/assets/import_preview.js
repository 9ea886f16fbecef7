// The preview of a spreadsheet import: what the chosen file holds (new shops, shops the seller
// already has, rows that cannot be imported, each by its row number in the sheet) before anything
// is saved. The seller confirms or cancels; shops already there are skipped unless the seller
// asks to update them.
import { element } from './dom.js';
import { marketplaceLabel } from './profile_columns.js';

// A sheet can hold thousands of rows; the dialog names the first ones of each list and counts the rest.
export const LIST_LIMIT = 200;

const TEXT = {
  title: (name) => `Pratinjau impor: ${name}`,
  fresh: (n) => `Profil baru (${n})`,
  matching: (n) => `Sudah ada (${n})`,
  errors: (n) => `Baris bermasalah (${n})`,
  row: (n) => `Baris ${n}`,
  storedAs: (name, id) => `tersimpan sebagai "${name || `Profil #${id}`}"`,
  more: (n) => `… dan ${n} baris lainnya`,
  none: 'Tidak ada.',
  update: 'Perbarui toko yang sudah ada',
  updateHint: 'Nama, marketplace dan kata sandi dari file menggantikan yang tersimpan; sesi login dan status tetap. Sel kosong tidak mengubah apa pun.',
  skipHint: 'Toko yang sudah ada dilewati.',
  confirm: (n) => `Impor ${n} profil`,
  confirmUpdate: (n, m) => `Impor ${n} dan perbarui ${m}`,
  nothing: 'Tidak ada yang diimpor',
  cancel: 'Batal',
};

function shopLine(item) {
  const parts = [item.Name || '(tanpa nama)', marketplaceLabel(item.Type), item.Username];
  return parts.filter((part) => part !== undefined && part !== null && String(part) !== '').join(' · ');
}

function listSection(kind, heading, items, describe) {
  const id = `import-preview-${kind}`;
  const list = element('ul', { className: 'import-list', 'aria-labelledby': id });
  for (const item of items.slice(0, LIST_LIMIT)) {
    list.append(element('li', { dataset: { row: String(item.row) } }, [
      element('span', { className: 'import-row', textContent: TEXT.row(item.row) }),
      element('span', { textContent: describe(item) }),
    ]));
  }
  if (items.length > LIST_LIMIT) list.append(element('li', { className: 'muted', textContent: TEXT.more(items.length - LIST_LIMIT) }));
  const section = element('section', { className: `import-section import-${kind}`, dataset: { importList: kind } }, [
    element('h4', { id, textContent: heading(items.length) }),
  ]);
  section.append(items.length > 0 ? list : element('p', { className: 'muted', textContent: TEXT.none }));
  return section;
}

// Shows the plan of `fileName` (the preview answer's data) and resolves with
// {confirmed: false} or {confirmed: true, update: boolean} once the seller has chosen. The caller
// puts the focus back where the seller started once its controls are enabled again.
export function askImport(fileName, plan) {
  const fresh = Array.isArray(plan?.new) ? plan.new : [];
  const matching = Array.isArray(plan?.matching) ? plan.matching : [];
  const errors = Array.isArray(plan?.errors) ? plan.errors : [];

  const update = element('input', { type: 'checkbox', dataset: { import: 'update' }, disabled: matching.length === 0 });
  const hint = element('p', { className: 'hint', id: 'import-preview-hint', textContent: TEXT.skipHint });
  update.setAttribute('aria-describedby', hint.id);
  const cancel = element('button', { type: 'button', className: 'button-plain', textContent: TEXT.cancel, dataset: { import: 'cancel' } });
  const confirm = element('button', { type: 'submit', dataset: { import: 'confirm' } });
  const form = element('form', { method: 'dialog' }, [
    element('h3', { id: 'import-preview-title', textContent: TEXT.title(fileName) }),
    element('div', { className: 'import-sections' }, [
      listSection('new', TEXT.fresh, fresh, shopLine),
      listSection('matching', TEXT.matching, matching, (item) => (item.StoredName === item.Name ? shopLine(item) : `${shopLine(item)} — ${TEXT.storedAs(item.StoredName, item.Id)}`)),
      listSection('errors', TEXT.errors, errors, (item) => String(item.reason ?? '')),
    ]),
    element('label', { className: 'import-choice' }, [update, element('span', { textContent: TEXT.update })]),
    hint,
    element('div', { className: 'dialog-actions' }, [cancel, confirm]),
  ]);
  const dialog = element('dialog', { className: 'dialog dialog-wide import-preview', 'aria-labelledby': 'import-preview-title', dataset: { import: 'dialog' } }, [form]);

  const work = () => fresh.length + (update.checked ? matching.length : 0);
  const render = () => {
    const updating = update.checked && matching.length > 0;
    hint.textContent = updating ? TEXT.updateHint : TEXT.skipHint;
    hint.hidden = matching.length === 0;
    confirm.disabled = work() === 0;
    if (work() === 0) confirm.textContent = TEXT.nothing;
    else confirm.textContent = updating ? TEXT.confirmUpdate(fresh.length, matching.length) : TEXT.confirm(fresh.length);
  };
  update.addEventListener('change', render);
  render();

  return new Promise((resolve) => {
    let choice = { confirmed: false };
    cancel.addEventListener('click', () => dialog.close());
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      if (work() === 0) return;
      choice = { confirmed: true, update: update.checked && matching.length > 0 };
      dialog.close();
    });
    // Escape closes the dialog as a cancel.
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(choice);
    });
    document.body.append(dialog);
    dialog.showModal();
    // Enter right away does what the seller came for when there is something to import;
    // otherwise the only way on is back.
    (confirm.disabled ? cancel : confirm).focus();
  });
}
