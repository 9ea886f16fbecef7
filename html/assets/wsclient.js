// The WebSocket console: connect, send a command, see every message in both directions.
import { defaultChannelUrl } from './live_channel.js';
import { prependLine, showConnection } from './ui.js';

const $ = (id) => document.getElementById(id);
let socket = null;

function setConnected(connected) {
  $('connect').disabled = connected;
  $('disconnect').disabled = !connected;
  $('send').disabled = !connected;
  $('send-raw').disabled = !connected;
}

function state(name) {
  showConnection($('connection'), $('connection-text'), { name });
}

function send(text) {
  if (!socket || socket.readyState !== WebSocket.OPEN) return;
  socket.send(text);
  prependLine($('log'), text, 'sent');
}

function connect(url) {
  if (socket) socket.close();
  state('connecting');
  prependLine($('log'), `Menghubungkan ke ${url}`, 'info');
  try {
    socket = new WebSocket(url);
  } catch (error) {
    prependLine($('log'), `Alamat tidak valid: ${error.message}`, 'error');
    state('closed');
    return;
  }
  const current = socket;
  current.addEventListener('open', () => {
    state('open');
    setConnected(true);
  });
  current.addEventListener('message', (event) => prependLine($('log'), String(event.data), 'received'));
  current.addEventListener('close', (event) => {
    if (current !== socket) return;
    socket = null;
    state('closed');
    setConnected(false);
    prependLine($('log'), `Koneksi ditutup (kode ${event.code})`, 'info');
  });
}

$('url').value = defaultChannelUrl();
$('connect-form').addEventListener('submit', (event) => {
  event.preventDefault();
  connect($('url').value.trim());
});
$('disconnect').addEventListener('click', () => socket && socket.close());
$('send-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const command = $('command').value.trim();
  const paramText = $('param').value.trim();
  const message = { command };
  if (paramText) {
    try {
      message.param = JSON.parse(paramText);
    } catch {
      message.param = paramText; // plain words are sent as text
    }
  }
  send(JSON.stringify(message));
});
$('raw-form').addEventListener('submit', (event) => {
  event.preventDefault();
  send($('raw').value);
});
$('clear-log').addEventListener('click', () => $('log').replaceChildren());
setConnected(false);
