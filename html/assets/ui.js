// Small helpers shared by the pages.

export const CONNECTION_TEXT = {
  connecting: 'Menghubungkan…',
  open: 'Terhubung',
  closed: 'Terputus',
};

export function showConnection(element, textElement, state) {
  element.dataset.state = state.name;
  if (state.name === 'waiting') {
    const seconds = Math.max(1, Math.round((state.retryInMs || 0) / 1000));
    textElement.textContent = `Terputus — mencoba lagi dalam ${seconds} detik`;
  } else {
    textElement.textContent = CONNECTION_TEXT[state.name] || state.name;
  }
}

// One formatter for every line: building one per call costs more than the rest of a line.
const TIME_FORMAT = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });

export function timeNow(date = new Date()) {
  return TIME_FORMAT.format(date);
}

// Adds one line on top of a list, keeping at most `limit` lines.
export function prependLine(list, text, className = '', limit = 200) {
  const item = document.createElement('li');
  if (className) item.className = className;
  const time = document.createElement('time');
  time.textContent = timeNow();
  const body = document.createElement('span');
  body.textContent = text;
  item.append(time, body);
  list.prepend(item);
  while (list.children.length > limit) list.lastElementChild.remove();
  return item;
}

// Runs `task` with every other task asked for within the same short while, in one go. Each
// change of the page costs the browser a whole frame; changes that come together share one.
const PASS_MS = 400;
let passTasks = new Set();
let passTimer = 0;
export function inNextPass(task) {
  passTasks.add(task);
  if (passTimer) return;
  passTimer = setTimeout(() => {
    passTimer = 0;
    const tasks = passTasks;
    passTasks = new Set();
    for (const run of tasks) run();
  }, PASS_MS);
}

// Like prependLine for a list that may get many lines a second: lines gather and go in
// together at the next pass.
export function createLineFeed(list, { limit = 200 } = {}) {
  let pending = [];
  const show = () => {
    if (pending.length === 0) return;
    const lines = pending.slice(-limit);
    pending = [];
    const fragment = document.createDocumentFragment();
    for (let i = lines.length - 1; i >= 0; i -= 1) {
      const { text, className, date } = lines[i];
      const item = document.createElement('li');
      if (className) item.className = className;
      const time = document.createElement('time');
      time.textContent = timeNow(date);
      const body = document.createElement('span');
      body.textContent = text;
      item.append(time, body);
      fragment.append(item);
    }
    list.prepend(fragment);
    while (list.children.length > limit) list.lastElementChild.remove();
  };
  return {
    push(text, className = '') {
      pending.push({ text, className, date: new Date() });
      inNextPass(show);
    },
    clear() {
      pending = [];
      list.replaceChildren();
    },
  };
}
