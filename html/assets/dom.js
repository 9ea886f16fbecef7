// Building elements in one call: the page makes its rows, menus and lists from scripts.

// `props` are element properties where the element has them (textContent, className, hidden…),
// attributes otherwise (aria-*, role); `dataset` fills data-* attributes.
export function element(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key in node) node[key] = value;
    else node.setAttribute(key, value);
  }
  node.append(...children);
  return node;
}
