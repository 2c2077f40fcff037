// Small DOM helpers shared by the pages: building elements with classes,
// plain text and a click handler, elements in the SVG namespace, and laying
// a freshly built tree over the one on show. Text only ever goes in as
// textContent, never as markup.

export const SVG_NS = 'http://www.w3.org/2000/svg';

// An element of the given kind; `classes` is one class text or a list of
// classes, `text` (when not null or undefined) its plain text, `onClick` a
// click handler.
export function el(kind, classes, text, onClick) {
  const e = document.createElement(kind);
  const className = Array.isArray(classes) ? classes.join(' ') : classes;
  if (className) e.className = className;
  if (text != null) e.textContent = String(text);
  if (onClick) e.addEventListener('click', onClick);
  return e;
}

// An element of the given kind and classes holding the given children.
export function wrap(kind, classes, ...children) {
  const e = el(kind, classes);
  e.append(...children);
  return e;
}

// An element in the SVG namespace with its attributes set as text.
export function svgEl(kind, attrs) {
  const e = document.createElementNS(SVG_NS, kind);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  return e;
}

// Makes the children of `parent` those of `wanted` (freshly built nodes),
// keeping in place every node that can stay: one of the same kind (text, or
// an element of the same tag and classes) at the same place is brought up to
// date from the built one (its attributes, text, a select's choice, a
// checkbox's tick, then its own children) rather than replaced. What the user
// holds on a kept node survives: a scroll position, the focus, an open
// select's list. A kept element keeps its own listeners, not the built one's:
// a listener reads what it acts on from its event, never from what it was
// built with.
export function patchChildren(parent, wanted) {
  const built = [...wanted]; // a live list empties as its nodes move
  built.forEach((want, i) => {
    const have = parent.childNodes[i];
    if (!have) parent.append(want);
    else if (sameKind(have, want)) patchNode(have, want);
    else have.replaceWith(want);
  });
  while (parent.childNodes.length > built.length) parent.lastChild.remove();
}

const sameKind = (a, b) =>
  a.nodeType === b.nodeType &&
  a.nodeName === b.nodeName &&
  (a.nodeType !== Node.ELEMENT_NODE || a.getAttribute('class') === b.getAttribute('class'));

function patchNode(have, want) {
  if (have.nodeType !== Node.ELEMENT_NODE) {
    if (have.nodeValue !== want.nodeValue) have.nodeValue = want.nodeValue;
    return;
  }
  for (const { name } of [...have.attributes]) if (!want.hasAttribute(name)) have.removeAttribute(name);
  for (const { name, value } of want.attributes) if (have.getAttribute(name) !== value) have.setAttribute(name, value);
  // What a control shows lives in its properties; read before the built
  // select's entries move over.
  const choice = want instanceof HTMLSelectElement ? want.selectedIndex : null;
  patchChildren(have, want.childNodes);
  if (choice !== null && have.selectedIndex !== choice) have.selectedIndex = choice;
  if (have instanceof HTMLInputElement && have.checked !== want.checked) have.checked = want.checked;
}
