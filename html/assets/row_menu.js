// The per-row menu of the profiles table: the actions used less often than "open in browser".
// One menu element serves every row (a table of a thousand rows keeps one menu, not a thousand);
// it opens under the row's menu button and works as a menu button does: Enter, Space or the
// arrow keys on the button open it, the arrows, Home and End move through it, Enter or Space
// picks an item, Escape or Tab closes it and gives the focus back to the button.
import { element } from './dom.js';

export class RowMenu {
  // items: [{action, label, danger?}], a label being a text or a function of the row's id (read
  // each time the menu opens); onChoose(action, id) runs the picked item for that row.
  constructor(items, onChoose, host = document.body) {
    this.onChoose = onChoose;
    this.labels = items.map((item) => item.label);
    this.button = null;
    this.id = null;
    this.items = items.map((item) => element('button', {
      type: 'button',
      role: 'menuitem',
      tabIndex: -1,
      className: item.danger ? 'danger' : '',
      textContent: typeof item.label === 'function' ? '' : item.label,
      dataset: { menuAction: item.action },
    }));
    this.menu = element('div', { className: 'row-menu', role: 'menu', hidden: true, dataset: { rowMenu: '' } }, this.items);
    host.append(this.menu);
    this.menu.addEventListener('click', (event) => {
      const item = event.target.closest('[data-menu-action]');
      if (!item) return;
      const { id } = this;
      this.close(true);
      this.onChoose(item.dataset.menuAction, id);
    });
    this.menu.addEventListener('keydown', (event) => this.onMenuKey(event));
    // A press anywhere else closes the menu; the press still does what it does there.
    document.addEventListener('pointerdown', (event) => {
      if (this.isOpen() && !this.menu.contains(event.target) && event.target !== this.button) this.close(false);
    }, true);
    window.addEventListener('resize', () => this.close(false));
    document.addEventListener('scroll', () => this.place(), true);
  }

  isOpen() {
    return !this.menu.hidden;
  }

  // A row's menu button; its accessible name, which the menu takes too, is set by the row.
  static buttonFor(name) {
    return element('button', {
      type: 'button',
      className: 'button-plain menu-button',
      textContent: '⋯',
      'aria-haspopup': 'menu',
      'aria-expanded': 'false',
      'aria-label': name,
      dataset: { action: 'menu' },
    });
  }

  // Keys on a row's menu button (Enter and Space arrive as its click).
  onButtonKey(event, button, id) {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    this.open(button, id, event.key === 'ArrowUp' ? -1 : 0);
  }

  toggle(button, id) {
    if (this.isOpen() && this.button === button) this.close(true);
    else this.open(button, id, 0);
  }

  // focusIndex: the item to focus, -1 for the last.
  open(button, id, focusIndex = 0) {
    if (this.isOpen()) this.close(false);
    this.button = button;
    this.id = id;
    this.labels.forEach((label, i) => {
      if (typeof label === 'function') this.items[i].textContent = label(id);
    });
    this.menu.setAttribute('aria-label', button.getAttribute('aria-label') || '');
    button.setAttribute('aria-expanded', 'true');
    this.menu.hidden = false;
    this.place();
    const index = focusIndex < 0 ? this.items.length - 1 : focusIndex;
    this.items[index].focus();
  }

  close(restoreFocus) {
    if (!this.isOpen()) return;
    this.menu.hidden = true;
    const { button } = this;
    this.button = null;
    this.id = null;
    if (!button) return;
    button.setAttribute('aria-expanded', 'false');
    if (restoreFocus && button.isConnected) button.focus();
  }

  // The row this menu belongs to has gone (deleted here or elsewhere).
  forget(id) {
    if (this.isOpen() && this.id === id) this.close(false);
  }

  // Under the button, right edges aligned; above it when the window has no room below.
  place() {
    if (!this.isOpen() || !this.button) return;
    if (!this.button.isConnected) {
      this.close(false);
      return;
    }
    const box = this.button.getBoundingClientRect();
    const height = this.menu.offsetHeight;
    const width = this.menu.offsetWidth;
    const below = box.bottom + 4;
    const top = below + height > window.innerHeight && box.top - 4 - height >= 0 ? box.top - 4 - height : below;
    const left = Math.max(4, Math.min(box.right - width, window.innerWidth - width - 4));
    this.menu.style.top = `${Math.round(top)}px`;
    this.menu.style.left = `${Math.round(left)}px`;
  }

  onMenuKey(event) {
    const current = this.items.indexOf(document.activeElement);
    const move = (index) => {
      event.preventDefault();
      const count = this.items.length;
      this.items[((index % count) + count) % count].focus();
    };
    switch (event.key) {
      case 'ArrowDown': move(current + 1); break;
      case 'ArrowUp': move(current - 1); break;
      case 'Home': move(0); break;
      case 'End': move(this.items.length - 1); break;
      case 'Escape':
      case 'Tab':
        event.preventDefault();
        this.close(true);
        break;
      default:
    }
  }
}
