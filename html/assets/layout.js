// The page's frame: the top bar's height, which the table's sticky header and the jumps to a
// section keep clear of (the bar wraps onto more lines in narrow windows), and the tools that fold
// behind one button on a phone.

export function initLayout(doc = document) {
  const bar = doc.querySelector('[data-layout="topbar"]');
  if (bar) {
    const follow = () => doc.documentElement.style.setProperty('--topbar-h', `${Math.ceil(bar.getBoundingClientRect().height)}px`);
    new ResizeObserver(follow).observe(bar);
    follow();
  }
  const panel = doc.getElementById('profiles-panel');
  const tools = doc.querySelector('[data-layout="more-tools"]');
  if (panel && tools) {
    tools.addEventListener('click', () => {
      const open = panel.dataset.tools !== 'open';
      panel.dataset.tools = open ? 'open' : 'closed';
      tools.setAttribute('aria-expanded', String(open));
    });
  }
  // The bar's link leads to the dashboard and settings, and the keyboard goes along.
  const overview = doc.querySelector('[data-layout="overview-link"]');
  overview?.addEventListener('click', (event) => {
    const target = doc.querySelector(overview.getAttribute('href'));
    if (!target) return;
    event.preventDefault();
    target.scrollIntoView({ block: 'start' });
    target.focus({ preventScroll: true });
  });
}
