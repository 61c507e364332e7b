// The product mark: a rounded square with two arrows, request out and response back.
const SVG =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">' +
  '<rect width="20" height="20" rx="5" fill="#1890ff"/>' +
  '<path d="M5 7h8l-2.5-2.5M15 13H7l2.5 2.5" fill="none" stroke="#fff" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>' +
  '</svg>';

export const LOGO_DATA_URL = `data:image/svg+xml;utf8,${encodeURIComponent(SVG)}`;
