// The profile routes of the program's API, as the page uses them.
import { requestJson } from './api.js';

const PROFILES = '/api/profiles';

export const profilesApi = {
  list: () => requestJson('GET', PROFILES),
  create: (body) => requestJson('POST', PROFILES, body),
  // The row after the change, or null when no row has that key any more.
  update: (id, body) => requestJson('PUT', `${PROFILES}/${encodeURIComponent(id)}`, body),
  // {success, deleted_ids} or {success: false, message}.
  remove: (ids) => requestJson('DELETE', `${PROFILES}/${ids.join(',')}`),
  // Deletes any number of profiles: the keys travel in the request's path, which the program
  // takes up to 16 KiB, so they go in batches small enough for any key length. onBatch gets the
  // keys each batch deleted; a refused batch stops the rest and throws.
  async removeMany(ids, onBatch) {
    for (let start = 0; start < ids.length; start += DELETE_BATCH) {
      const answer = await profilesApi.remove(ids.slice(start, start + DELETE_BATCH));
      if (!answer || answer.success !== true) throw new Error(answer && answer.message ? answer.message : 'ditolak');
      onBatch(Array.isArray(answer.deleted_ids) ? answer.deleted_ids : []);
    }
  },
};

export const DELETE_BATCH = 1000;

// The per-profile commands and the main browser window. Every answer is {success, ...}; a
// refusal carries `message` (an unknown command carries `Message`).
const command = (id, name) => requestJson('GET', `/api/profile/${encodeURIComponent(id)}/${name}`);

export const windowApi = {
  // {success, data: {current_profile_id}} or {success: false, message}
  open: (id) => command(id, 'switch_profile'),
  // {success, data: row, message}
  check: (id) => command(id, 'refresh_status'),
  // {success, data: [cookie records]} or {success: false, message}
  cookies: (id) => command(id, 'print_cookies'),
  // {success: false, data: {active_profile, capture_cookies}}: `success` is false even when the
  // state is there, so the page reads `data`.
  status: () => requestJson('GET', '/api/system/main_process_status'),
};

// What an answer says when it fails: its message, whichever spelling of the key it uses.
export function refusalOf(answer, fallback) {
  if (answer && typeof answer.message === 'string' && answer.message) return answer.message;
  if (answer && typeof answer.Message === 'string' && answer.Message) return answer.Message;
  return fallback;
}
