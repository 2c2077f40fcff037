// Small DOM helpers shared by the pages: building elements with classes,
// plain text and a click handler, and elements in the SVG namespace. Text
// only ever goes in as textContent, never as markup.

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
