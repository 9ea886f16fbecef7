// The columns of the profiles table and the reading of a row: how each cell reads and sorts,
// which rows a filter or a search keeps. Pure functions, no DOM, shared by the table and the form.

import {
  amountCell,
  formatCount,
  formatLastCheck,
  formatRupiah,
  loginState,
  LOGIN_STATES,
  numberOf,
  storeCell,
} from './format.js';

export const MARKETPLACES = [
  { value: 'shopee', label: 'Shopee' },
  { value: 'bukalapak', label: 'Bukalapak' },
  { value: 'tokopedia', label: 'Tokopedia' },
];

const TEXT = {
  active: 'Ya',
  inactive: 'Tidak',
  activeTitle: 'Aktif: bot mengecek profil ini',
  inactiveTitle: 'Nonaktif: bot melewati profil ini',
};

export function displayName(row) {
  return row && row.Name !== undefined && row.Name !== null && String(row.Name) !== '' ? String(row.Name) : `Profil #${row && row.Id}`;
}

// A type the program does not know (a spelling from a spreadsheet such as "Tokopedia", or none):
// the bot cannot check such a profile until the seller picks one of the three.
export function isKnownType(type) {
  return MARKETPLACES.some((item) => item.value === type);
}

export const unknownTypeText = (type) => `Marketplace tidak dikenal: "${String(type ?? '')}". Ubah profil untuk memilih Shopee, Bukalapak atau Tokopedia.`;

export function marketplaceLabel(type) {
  const found = MARKETPLACES.find((item) => item.value === type);
  return found ? found.label : String(type || '—');
}

const collator = new Intl.Collator('id', { numeric: true, sensitivity: 'base' });

// Lower case without accents, so "elok" finds "Élok".
export function foldText(text) {
  return String(text).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

const STATE_RANK = Object.fromEntries(['in', 'out', 'never', 'unreadable', 'offline', 'other'].map((key, i) => [key, i]));

// Numbers that are failure codes sort below every amount; rows without a number sort below those.
export const numberKey = (value) => {
  const number = numberOf(value);
  return number === null ? -Infinity : number;
};

const amount = (format) => (row, key) => amountCell(row[key], format);

// One entry per data column: how its cell reads (view) and how it sorts (compare, ascending).
// The key is no column of its own (it shows in the edit dialog and is found by the search), but
// the order by key is the table's first order, the order in which profiles were added.
export const BY_ID = { key: 'Id', compare: (a, b) => numberKey(a.Id) - numberKey(b.Id) };

export const COLUMNS = [
  {
    key: 'Name', field: 'name', label: 'Nama',
    view: (row) => ({ text: displayName(row), title: displayName(row) }),
    compare: (a, b) => collator.compare(displayName(a), displayName(b)),
  },
  {
    key: 'Type', field: 'type', label: 'Marketplace',
    view: (row) => (isKnownType(row.Type)
      ? { text: marketplaceLabel(row.Type) }
      : { text: marketplaceLabel(row.Type), title: unknownTypeText(row.Type), flag: true, reason: 'marketplace tidak dikenal' }),
    compare: (a, b) => collator.compare(marketplaceLabel(a.Type), marketplaceLabel(b.Type)),
  },
  {
    key: 'Username', field: 'username', label: 'Pengguna',
    view: (row) => {
      const text = row.Username === undefined || row.Username === null || row.Username === '' ? '—' : String(row.Username);
      return { text, title: text === '—' ? '' : text };
    },
    compare: (a, b) => collator.compare(String(a.Username ?? ''), String(b.Username ?? '')),
  },
  {
    key: 'Loggenin', field: 'state', label: 'Status',
    view: (row) => {
      const state = loginState(row);
      return { badge: state.tone, text: state.text, title: state.title, state: state.key };
    },
    compare: (a, b) => STATE_RANK[loginState(a).key] - STATE_RANK[loginState(b).key],
  },
  {
    key: 'StoreName', field: 'store', label: 'Toko',
    view: (row) => storeCell(row.StoreName),
    compare: (a, b) => {
      const x = storeCell(a.StoreName);
      const y = storeCell(b.StoreName);
      // Empty and failed names after every real name.
      const rank = (c) => (c.error ? 2 : c.text === '—' ? 1 : 0);
      return rank(x) - rank(y) || collator.compare(x.text, y.text);
    },
  },
  {
    key: 'Saldo', field: 'saldo', label: 'Saldo', num: true,
    view: amount(formatRupiah),
    compare: (a, b) => numberKey(a.Saldo) - numberKey(b.Saldo),
  },
  {
    key: 'NotifOrderPending', field: 'orders', label: 'Pesanan', num: true,
    view: amount(formatCount),
    compare: (a, b) => numberKey(a.NotifOrderPending) - numberKey(b.NotifOrderPending),
  },
  {
    key: 'NotifChat', field: 'chats', label: 'Chat', num: true,
    view: amount(formatCount),
    compare: (a, b) => numberKey(a.NotifChat) - numberKey(b.NotifChat),
  },
  {
    key: 'NotifComment', field: 'discussions', label: 'Diskusi', num: true,
    view: amount(formatCount),
    compare: (a, b) => numberKey(a.NotifComment) - numberKey(b.NotifComment),
  },
  {
    key: 'LastCheck', field: 'lastcheck', label: 'Cek terakhir',
    view: (row) => {
      const when = formatLastCheck(row.LastCheck);
      return { text: when.text, title: when.title, time: when.iso };
    },
    compare: (a, b) => numberKey(a.LastCheck) - numberKey(b.LastCheck),
  },
  {
    key: 'IsActive', field: 'active', label: 'Aktif',
    view: (row) => (numberOf(row.IsActive) === 1
      ? { text: TEXT.active, title: TEXT.activeTitle }
      : { text: TEXT.inactive, title: TEXT.inactiveTitle }),
    compare: (a, b) => numberKey(a.IsActive) - numberKey(b.IsActive),
  },
];

export const COLUMN_BY_KEY = new Map([BY_ID, ...COLUMNS].map((column) => [column.key, column]));

// The state filter: the logged-in states, plus rows holding any failure code and inactive rows.
export const STATE_FILTERS = [
  { value: '', label: 'Semua status' },
  ...LOGIN_STATES.filter((s) => s.key !== 'other').map((s) => ({ value: s.key, label: s.text })),
  { value: 'error', label: 'Ada galat (-1/-2)' },
  { value: 'inactive', label: 'Nonaktif' },
];

const FAILURE_FIELDS = ['Loggenin', 'StoreName', 'Saldo', 'NotifOrderPending', 'NotifChat', 'NotifComment'];

export function hasFailure(row) {
  return FAILURE_FIELDS.some((key) => {
    const number = numberOf(row[key]);
    return number !== null && number < 0;
  });
}

export function matchesState(row, filter) {
  if (!filter) return true;
  if (filter === 'error') return hasFailure(row);
  if (filter === 'inactive') return numberOf(row.IsActive) !== 1;
  return loginState(row).key === filter;
}

export function matchesMarketplace(row, filter) {
  if (!filter) return true;
  if (filter === 'other') return !MARKETPLACES.some((m) => m.value === row.Type);
  return row.Type === filter;
}

export function searchText(row) {
  const store = storeCell(row.StoreName);
  return foldText([row.Id, displayName(row), row.Username ?? '', store.error ? '' : store.text, marketplaceLabel(row.Type)].join('\u0001'));
}

export function matchesSearch(haystack, terms) {
  return terms.every((term) => haystack.includes(term));
}
