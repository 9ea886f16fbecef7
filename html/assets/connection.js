// The connection indicator's own controls: a button to try again at once while the page waits
// to reconnect, and an early retry when the network or the user comes back, so a page left open
// all day does not sit out a long back-off once the program is up again.

export function initConnectionControls(channel, button = document.querySelector('[data-connection="retry"]')) {
  if (!button) return;
  button.addEventListener('click', () => channel.reconnectNow());
  channel.onState((state) => {
    button.hidden = state.name !== 'waiting';
  });
  window.addEventListener('online', () => channel.reconnectNow());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') channel.reconnectNow();
  });
}
