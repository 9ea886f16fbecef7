// What the page shows while the program is away. Every live state on the page (the bot's state,
// the browser window's line, the dashboard's figures) is the program's, and none of it can be
// trusted while the channel is down: the page is marked so the styles grey it out. Failures that
// only said the program could not be reached are cleared once it is back, since the next try
// works.
import { NOT_CONNECTED } from './api.js';

// Places where a failed request leaves its text for the seller.
const MESSAGE_PLACES = '[role="alert"], [role="status"], .form-error, .notice, .sheet-status, .settings-status';

export function clearUnreachableMessages(root = document) {
  for (const place of root.querySelectorAll(MESSAGE_PLACES)) {
    if (place.hidden || !place.textContent.includes(NOT_CONNECTED)) continue;
    // The live regions that also hold the page's own steady states keep their element.
    place.textContent = '';
    place.hidden = true;
  }
  for (const card of root.querySelectorAll('.notice-card')) {
    if (card.textContent.includes(NOT_CONNECTED)) card.dispatchEvent(new CustomEvent('kiosdeck-notice-stale', { bubbles: true }));
  }
}

export function initOfflineState(channel, body = document.body) {
  let wasOpen = false;
  channel.onState((state) => {
    const open = state.name === 'open';
    body.dataset.connection = open ? 'open' : 'away';
    if (open && wasOpen === false) clearUnreachableMessages();
    wasOpen = open;
  });
}
