// The help dialog's questions and answers, their categories, the search over them and the safe
// opening of documentation links. Pure: loads in plain Node.

export type FaqCategory = 'basics' | 'variables' | 'collections' | 'advanced';

export interface FaqEntry {
  id: string;
  question: string;
  answer: string;
  keywords: string[];
  category: FaqCategory;
}

export const FAQ_ENTRIES: readonly FaqEntry[] = [
  {
    id: 'send-request',
    category: 'basics',
    question: 'How do I send a request?',
    keywords: ['send', 'request', 'url', 'get', 'post', 'api'],
    answer: 'Enter a URL in the address bar, pick the HTTP method from the list beside it and press Send. The response appears below.',
  },
  {
    id: 'add-headers',
    category: 'basics',
    question: 'How do I add headers to my request?',
    keywords: ['headers', 'authorization', 'content-type', 'accept'],
    answer: 'Open the "Headers" tab and add key-value pairs. Common headers include Content-Type, Authorization and Accept.',
  },
  {
    id: 'request-body',
    category: 'basics',
    question: 'How do I send data in the request body?',
    keywords: ['body', 'json', 'form', 'data', 'post', 'put'],
    answer: 'Open the "Body" tab, choose the content type (JSON, form data, raw text...) and enter your data. Make sure JSON bodies are valid JSON.',
  },
  {
    id: 'view-response',
    category: 'basics',
    question: 'How do I view the response?',
    keywords: ['response', 'pretty', 'raw', 'json', 'view'],
    answer: 'The response shows below the request. Use "Pretty" for formatted JSON, "Raw" for the text as received and "Headers" for the response headers.',
  },
  {
    id: 'what-variables',
    category: 'variables',
    question: 'What are environment variables?',
    keywords: ['variables', 'environment', 'store', 'values'],
    answer: 'Environment variables are stored values you can reuse in requests as {{variableName}}. They are replaced with their values when the request is sent.',
  },
  {
    id: 'use-variables',
    category: 'variables',
    question: 'How do I use variables in requests?',
    keywords: ['use', 'variables', 'syntax', 'double', 'braces'],
    answer:
      'Wrap the variable name in double braces anywhere in the URL, headers or body. For example {{base_url}}/users or a header "Authorization: Bearer {{token}}".',
  },
  {
    id: 'create-environment',
    category: 'variables',
    question: 'How do I create an environment?',
    keywords: ['create', 'environment', 'new', 'settings'],
    answer: 'Open the Environments tab in the sidebar and click the + button. Give the environment a name and add its variables as key-value pairs.',
  },
  {
    id: 'save-response-variable',
    category: 'variables',
    question: 'How do I save a response value as a variable?',
    keywords: ['save', 'response', 'variable', 'right-click', 'extract'],
    answer: 'In the "Pretty" view of a JSON response, right-click a value and choose "Save as Variable" to store it in the active environment.',
  },
  {
    id: 'what-collections',
    category: 'collections',
    question: 'What are collections?',
    keywords: ['collections', 'organize', 'group', 'folder'],
    answer: 'Collections are folders that group related requests, for example all the endpoints of one API.',
  },
  {
    id: 'create-collection',
    category: 'collections',
    question: 'How do I create a collection?',
    keywords: ['create', 'collection', 'new', 'add'],
    answer: 'Click the + button of the Collections panel in the sidebar. Enter a name and, if you like, a description.',
  },
  {
    id: 'save-request',
    category: 'collections',
    question: 'How do I save a request to a collection?',
    keywords: ['save', 'request', 'collection', 'store'],
    answer: 'Click the Save button beside the URL, then choose the collection and folder to save the request in.',
  },
  {
    id: 'import-export',
    category: 'collections',
    question: 'How do I import or export collections?',
    keywords: ['import', 'export', 'postman', 'openapi', 'share', 'backup'],
    answer:
      'Use the Import button in the sidebar to bring in Postman collections or OpenAPI documents, and the Export button to save your collections as JSON files.',
  },
  {
    id: 'query-params',
    category: 'advanced',
    question: 'How do I add query parameters?',
    keywords: ['query', 'params', 'parameters', 'url', 'question mark'],
    answer: 'Open the "Params" tab and add key-value pairs; they are appended to the URL after a question mark.',
  },
  {
    id: 'authentication',
    category: 'advanced',
    question: 'How do I handle authentication?',
    keywords: ['auth', 'authentication', 'bearer', 'token', 'basic', 'api key'],
    answer: 'Open the "Auth" tab and choose Bearer Token, Basic Auth or API Key, then fill in your credentials.',
  },
];

export interface FaqCategoryInfo {
  key: FaqCategory;
  label: string;
}

/** In display order; the dialog draws their icons. */
export const FAQ_CATEGORIES: readonly FaqCategoryInfo[] = [
  { key: 'basics', label: 'Getting Started' },
  { key: 'variables', label: 'Variables' },
  { key: 'collections', label: 'Collections' },
  { key: 'advanced', label: 'Advanced' },
];

/**
 * The entries a search text lists: all of them for a blank text; otherwise those whose question,
 * answer or a keyword contains the text in lower case (not trimmed, so "send " needs the blank).
 */
export function filterFaq(search: string, entries: readonly FaqEntry[] = FAQ_ENTRIES): FaqEntry[] {
  if (search.trim() === '') return [...entries];
  const q = search.toLowerCase();
  return entries.filter(
    (e) => e.question.toLowerCase().includes(q) || e.answer.toLowerCase().includes(q) || e.keywords.some((k) => k.includes(q)),
  );
}

/** The listed entries by category in display order; categories without entries left out. */
export function groupFaq(entries: readonly FaqEntry[]): { category: FaqCategoryInfo; entries: FaqEntry[] }[] {
  return FAQ_CATEGORIES.map((category) => ({ category, entries: entries.filter((e) => e.category === category.key) })).filter(
    (g) => g.entries.length > 0,
  );
}

export const DOCUMENTATION_URL = 'https://pelmora.dev/korvanex/docs';

/** Only web addresses leave the application; anything else (scripts, files) is refused. */
export function isExternalWebUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens a web address in the system browser; answers false for anything else. */
export function openExternalLink(url: string, open: (url: string, target: string, features: string) => unknown = (u, t, f) => window.open(u, t, f)): boolean {
  if (!isExternalWebUrl(url)) return false;
  open(url, '_blank', 'noopener,noreferrer');
  return true;
}
