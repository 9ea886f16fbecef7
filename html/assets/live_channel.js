// The live channel: one WebSocket to /ws that reconnects with back-off after every drop.
// Pages subscribe to live messages by action name, or to every text the server sends.

const FIRST_DELAY_MS = 1000;
// The program is on this machine: a restart takes seconds, and a page that waits longer than a
// few seconds to notice shows old states for no reason.
const LONGEST_DELAY_MS = 4000;

export function defaultChannelUrl(loc = window.location) {
  const scheme = loc.protocol === 'https:' ? 'wss' : 'ws';
  return `${scheme}://${loc.host}/ws`;
}

export class LiveChannel {
  constructor(url = defaultChannelUrl()) {
    this.url = url;
    this.socket = null;
    this.attempt = 0;
    this.retryTimer = null;
    this.stopped = true;
    this.actionListeners = new Map();
    this.textListeners = new Set();
    this.stateListeners = new Set();
    this.state = { name: 'closed' };
  }

  // state: {name: 'connecting' | 'open' | 'waiting' | 'closed', retryInMs?}
  onState(listener) {
    this.stateListeners.add(listener);
    listener(this.state);
    return () => this.stateListeners.delete(listener);
  }

  // Every text the server sends: the greeting, live messages and command replies.
  onText(listener) {
    this.textListeners.add(listener);
    return () => this.textListeners.delete(listener);
  }

  // Live messages {"action": ..., "data": ...} of one action; "*" for all of them.
  on(action, listener) {
    if (!this.actionListeners.has(action)) this.actionListeners.set(action, new Set());
    this.actionListeners.get(action).add(listener);
    return () => this.actionListeners.get(action).delete(listener);
  }

  start() {
    this.stopped = false;
    this.open();
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (this.socket) this.socket.close();
    this.socket = null;
    this.setState({ name: 'closed' });
  }

  // Skips the rest of a back-off wait: the user asked, the network came back, or the tab is
  // being looked at again. Does nothing while connected or connecting.
  reconnectNow() {
    if (this.stopped || this.state.name !== 'waiting') return false;
    this.open();
    return true;
  }

  send(text) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(text);
    return true;
  }

  sendCommand(command, param) {
    const message = param === undefined ? { command } : { command, param };
    return this.send(JSON.stringify(message));
  }

  open() {
    clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.setState({ name: 'connecting' });
    let socket;
    try {
      socket = new WebSocket(this.url);
    } catch (error) {
      this.scheduleRetry();
      return;
    }
    this.socket = socket;
    socket.addEventListener('open', () => {
      if (socket !== this.socket) return;
      this.attempt = 0;
      this.setState({ name: 'open' });
    });
    socket.addEventListener('message', (event) => {
      if (socket !== this.socket) return;
      this.dispatch(String(event.data));
    });
    socket.addEventListener('close', () => {
      if (socket !== this.socket) return;
      this.socket = null;
      if (!this.stopped) this.scheduleRetry();
    });
  }

  scheduleRetry() {
    const base = Math.min(LONGEST_DELAY_MS, FIRST_DELAY_MS * 2 ** this.attempt);
    // A little spread so many tabs do not knock at the same moment.
    const delay = Math.round(base * (0.8 + Math.random() * 0.4));
    this.attempt += 1;
    this.setState({ name: 'waiting', retryInMs: delay });
    this.retryTimer = setTimeout(() => this.open(), delay);
  }

  dispatch(text) {
    for (const listener of this.textListeners) listener(text);
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return; // the greeting and command replies are plain text
    }
    if (!message || typeof message !== 'object' || typeof message.action !== 'string') return;
    for (const key of [message.action, '*']) {
      const listeners = this.actionListeners.get(key);
      if (!listeners) continue;
      for (const listener of listeners) listener(message.data, message.action);
    }
  }

  setState(state) {
    this.state = state;
    for (const listener of this.stateListeners) listener(state);
  }
}
