// The one way the page talks to the program over HTTP. Every answer of the API is JSON with
// status 200, failures included; anything else (a 4xx or 5xx page, a lost connection) becomes an
// ApiError whose message the page can show as it is.

// The text of a request that never reached the program; the page clears it once it is back.
export const NOT_CONNECTED = 'tidak tersambung ke program';

export class ApiError extends Error {
  constructor(message, status = 0) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

// The raw answer, for downloads that need its headers and body. `json` is sent as a JSON body;
// `body` (a FormData, for uploads) as it is. Answers are never taken from the browser's cache:
// they describe the program's state now.
export async function send(method, url, { json, body, headers = {} } = {}) {
  const options = { method, cache: 'no-store', headers: { Accept: 'application/json', ...headers } };
  if (json !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(json);
  } else if (body !== undefined) {
    options.body = body;
  }
  let response;
  try {
    response = await fetch(url, options);
  } catch {
    throw new ApiError(NOT_CONNECTED);
  }
  if (!response.ok) throw new ApiError(`status ${response.status}`, response.status);
  return response;
}

export function isJson(response) {
  return (response.headers.get('Content-Type') || '').startsWith('application/json');
}

// The parsed JSON answer of a request.
export async function requestJson(method, url, json, options = {}) {
  const response = await send(method, url, { ...options, json });
  if (!isJson(response)) throw new ApiError(`status ${response.status}`, response.status);
  return response.json();
}

export const getJson = (url) => requestJson('GET', url);
