// Named events between the page's parts, so a part that reports a change need not know who
// listens (the store does not know the table, the browser window does not know the rows' cells).
export class Emitter {
  constructor() {
    this.listeners = new Map(); // event name -> Set of listeners, called in the order added
  }

  // Gives the function that takes the listener off again.
  on(name, listener) {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set());
    this.listeners.get(name).add(listener);
    return () => this.listeners.get(name).delete(listener);
  }

  emit(name, ...args) {
    for (const listener of this.listeners.get(name) || []) listener(...args);
  }
}
