// How the values of a profile row read on the page. Pure functions, no DOM, so the table, the
// alerts and the tests share one reading of the codes.

// A status check writes -1 into a field whose answer it could not read and -2 when the request
// never got an answer; such a value is a failure, not an amount.
export const FAILURE_TEXT = {
  '-1': 'Jawaban marketplace tidak terbaca',
  '-2': 'Gagal terhubung ke marketplace',
};

export function failureText(code) {
  return FAILURE_TEXT[String(code)] || `Kode galat ${code}`;
}

// The number a cell holds, or null when it holds no number (a text such as "abc", null, "").
export function numberOf(value) {
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null;
  const number = typeof value === 'number' ? value : Number(String(value).trim());
  return Number.isFinite(number) ? number : null;
}

function groupThousands(digits) {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
}

// "Rp 1.250.000" — built by hand so that it reads the same whatever locale data the browser has.
export function formatRupiah(value) {
  const number = numberOf(value);
  if (number === null) return '—';
  const whole = Math.round(Math.abs(number));
  return `${number < 0 ? '-' : ''}Rp ${groupThousands(String(whole))}`;
}

export function formatCount(value) {
  const number = numberOf(value);
  return number === null ? '—' : groupThousands(String(Math.round(number)));
}

// A cell of an amount (balance or counter): {text, error, code, title}. Any negative value is a
// failure code and never shown as an amount.
export function amountCell(value, format) {
  const number = numberOf(value);
  if (number !== null && number < 0) {
    return { text: 'Galat', error: true, code: number, reason: failureText(number), title: `${failureText(number)} (kode ${number})` };
  }
  return { text: format(value), error: false, code: null, title: '' };
}

// The store name column holds text; the Shopee check may leave -1 or -2 there (as a number in a
// live message, as the text "-1" / "-2" once stored).
export function storeCell(value) {
  if (value === null || value === undefined || value === '') return { text: '—', error: false, code: null, title: '' };
  const text = String(value).trim();
  if (/^-\d+$/.test(text)) {
    const code = Number(text);
    return { text: 'Galat', error: true, code, reason: failureText(code), title: `${failureText(code)} (kode ${code})` };
  }
  return { text, error: false, code: null, title: text };
}

// Logged-in state of the last check: 1 accepted, 0 not logged in, -1 unreadable answer, -2 no
// connection; a profile never checked reads as such rather than as "not logged in".
export const LOGIN_STATES = [
  { key: 'in', text: 'Masuk', tone: 'ok', title: 'Sesi diterima marketplace' },
  { key: 'out', text: 'Belum masuk', tone: 'wait', title: 'Marketplace tidak menerima sesi ini' },
  { key: 'unreadable', text: 'Tak terbaca', tone: 'bad', title: 'Jawaban marketplace tidak terbaca (-1)' },
  { key: 'offline', text: 'Gagal terhubung', tone: 'bad', title: 'Gagal terhubung ke marketplace (-2)' },
  { key: 'never', text: 'Belum dicek', tone: 'muted', title: 'Profil ini belum pernah dicek' },
  { key: 'other', text: 'Tidak dikenal', tone: 'bad', title: 'Kode status tidak dikenal' },
];

export function loginState(row) {
  const code = numberOf(row && row.Loggenin);
  let key;
  if (code === 1) key = 'in';
  else if (code === -1) key = 'unreadable';
  else if (code === -2) key = 'offline';
  else if (code === 0 || code === null) key = numberOf(row && row.LastCheck) ? 'out' : 'never';
  else key = 'other';
  const state = LOGIN_STATES.find((item) => item.key === key);
  return key === 'other' ? { ...state, title: `${state.title} (${row.Loggenin})` } : state;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des'];
const pad = (n) => String(n).padStart(2, '0');

// LastCheck is local time written as the digits yyyymmddHHMMSS (a number once stored, a text in a
// refresh's live message); 0 means never checked.
export function parseStamp(value) {
  const number = numberOf(value);
  if (number === null || number === 0) return null;
  const digits = String(Math.trunc(number));
  const match = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})$/.exec(digits);
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1).map(Number);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return null;
  return { year, month, day, hour, minute, second };
}

export function formatLastCheck(value, today = new Date()) {
  const stamp = parseStamp(value);
  if (!stamp) {
    const number = numberOf(value);
    if (number === 0 || value === null || value === undefined || value === '') {
      return { text: 'belum pernah', title: 'Belum pernah dicek', iso: '' };
    }
    return { text: String(value), title: 'Waktu tidak terbaca', iso: '' };
  }
  const time = `${pad(stamp.hour)}:${pad(stamp.minute)}:${pad(stamp.second)}`;
  const date = `${stamp.day} ${MONTHS[stamp.month - 1]} ${stamp.year}`;
  const iso = `${stamp.year}-${pad(stamp.month)}-${pad(stamp.day)}T${time}`;
  const sameYear = today.getFullYear() === stamp.year;
  const sameDay = sameYear && today.getMonth() + 1 === stamp.month && today.getDate() === stamp.day;
  // Short for the narrow column: the time alone for today, the day and minute this year, the date
  // before that; the tooltip always has the full date and time.
  let text = date;
  if (sameDay) text = time;
  else if (sameYear) text = `${stamp.day} ${MONTHS[stamp.month - 1]} ${time.slice(0, 5)}`;
  return { text, title: `${sameDay ? 'Hari ini, ' : ''}${date} ${time}`, iso };
}
