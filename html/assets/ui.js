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

export function timeNow() {
  return new Date().toLocaleTimeString('id-ID', { hour12: false });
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
