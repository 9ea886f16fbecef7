// The order and the filter the seller chose for the profiles table: which column sorts it and
// which way (kept across visits), and which rows the marketplace, state and search filters keep.
// No DOM: the table asks it where a row belongs, the controls change it.
import {
  COLUMN_BY_KEY,
  matchesMarketplace,
  matchesSearch,
  matchesState,
  numberKey,
} from './profile_columns.js';

const SORT_KEY = 'kiosdeck.profiles.sort';
const NO_FILTER = () => ({ marketplace: '', state: '', terms: [] });

function readSort() {
  try {
    const saved = JSON.parse(window.localStorage.getItem(SORT_KEY) || 'null');
    if (saved && COLUMN_BY_KEY.has(saved.key) && (saved.dir === 1 || saved.dir === -1)) return saved;
  } catch {
    // no saved order
  }
  return { key: 'Id', dir: 1 };
}

export class ProfileOrder {
  constructor() {
    this.sort = readSort();
    this.filter = NO_FILTER();
  }

  // The same column again turns the order round.
  sortBy(key) {
    this.sort = this.sort.key === key ? { key, dir: -this.sort.dir } : { key, dir: 1 };
    try {
      window.localStorage.setItem(SORT_KEY, JSON.stringify(this.sort));
    } catch {
      // the order holds for this visit only
    }
  }

  setFilter(change) {
    Object.assign(this.filter, change);
  }

  clearFilter() {
    this.filter = NO_FILTER();
  }

  filtering() {
    return Boolean(this.filter.marketplace || this.filter.state || this.filter.terms.length);
  }

  // `search`: the row's search text (searchText of the row), which the table keeps per row.
  matches(row, search) {
    return matchesMarketplace(row, this.filter.marketplace)
      && matchesState(row, this.filter.state)
      && matchesSearch(search, this.filter.terms);
  }

  compare(x, y) {
    const column = COLUMN_BY_KEY.get(this.sort.key);
    return (column.compare(x, y) * this.sort.dir) || (numberKey(x.Id) - numberKey(y.Id));
  }
}
