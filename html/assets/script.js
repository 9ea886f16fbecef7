// The application page: connection state, bot state, profiles changed live, and the live log.
import { LiveChannel } from './live_channel.js';
import { prependLine, showConnection } from './ui.js';

const channel = new LiveChannel();
const $ = (id) => document.getElementById(id);

function profileLabel(row) {
  if (!row || typeof row !== 'object') return 'profil tidak dikenal';
  const name = row.Name || `Profil #${row.Id}`;
  const store = typeof row.StoreName === 'string' && row.StoreName ? ` — ${row.StoreName}` : '';
  return `${name}${store}`;
}

function upsertProfile(row) {
  if (!row || typeof row !== 'object' || row.Id === undefined) return;
  const list = $('profiles');
  const key = String(row.Id);
  let item = list.querySelector(`li[data-id="${CSS.escape(key)}"]`);
  if (!item) {
    item = document.createElement('li');
    item.dataset.id = key;
    list.append(item);
  }
  item.textContent = profileLabel(row);
  item.classList.toggle('logged-in', Number(row.Loggenin) === 1);
  $('profiles-empty').hidden = list.children.length > 0;
}

function removeProfiles(ids) {
  for (const id of ids || []) {
    const item = $('profiles').querySelector(`li[data-id="${CSS.escape(String(id))}"]`);
    if (item) item.remove();
  }
  $('profiles-empty').hidden = $('profiles').children.length > 0;
}

function describe(action, data) {
  switch (action) {
    case 'UPDATED_PROFILE': return `Profil diperbarui: ${profileLabel(data)}`;
    case 'INSERTED_PROFILE': return `Profil ditambahkan: ${profileLabel(data)}`;
    case 'DELETED_PROFILES': return `Profil dihapus: ${(data && data.deleted_ids || []).join(', ')}`;
    case 'BOT_STATUS_CHANGED': return data && data.is_running ? 'Bot berjalan' : 'Bot berhenti';
    case 'AUTO_LOGINS_LOG': return `Login otomatis: ${data && data.message !== undefined ? data.message : ''}`;
    default: return `${action}`;
  }
}

function start() {
  channel.onState((state) => {
    showConnection($('connection'), $('connection-text'), state);
    if (state.name === 'open') prependLine($('events'), 'Terhubung ke server', 'info');
  });
  channel.on('UPDATED_PROFILE', upsertProfile);
  channel.on('INSERTED_PROFILE', upsertProfile);
  channel.on('DELETED_PROFILES', (data) => removeProfiles(data && data.deleted_ids));
  channel.on('BOT_STATUS_CHANGED', (data) => {
    $('bot-status').textContent = data && data.is_running ? 'berjalan' : 'berhenti';
  });
  channel.on('*', (data, action) => prependLine($('events'), describe(action, data)));
  $('clear-events').addEventListener('click', () => $('events').replaceChildren());
  channel.start();
}

start();
