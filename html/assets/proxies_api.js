// The proxy routes of the program's API. Every answer is {success, data} or {success: false,
// message}; a stored password always comes back as ***.
import { requestJson } from './api.js';

const PROXIES = '/api/proxies';

export const proxiesApi = {
  // {success, data: {proxies: {"<id>": "<masked>"}}}
  list: () => requestJson('GET', PROXIES),
  // {success, data: {proxy}}; "" when the profile has none.
  get: (id) => requestJson('GET', `${PROXIES}/${encodeURIComponent(id)}`),
  // Stores the text ("" removes it); answers as get, or with what is wrong with the text.
  put: (id, proxy) => requestJson('PUT', `${PROXIES}/${encodeURIComponent(id)}`, { proxy }),
  // {success, data: {ip, ms}} or {success: false, message}
  test: (id) => requestJson('GET', `${PROXIES}/${encodeURIComponent(id)}/test`),
};
