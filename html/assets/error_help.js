// Next steps for the failures the program reports in its own words. The program's text stays as
// it is (the seller may quote it when asking for help); beside it the page says in plain words
// what happened and what to do, with a link to the place that fixes it.
import { element } from './dom.js';
import { NOT_CONNECTED } from './api.js';

const BROWSER_SECTION = { href: '#driver-panel', label: 'Buka bagian Browser' };

// Looked up in order: the first entry whose text the message holds.
export const ERROR_HELP = [
  {
    match: 'Error versi chromedriver tidak sesuai.',
    text: 'Versi chromedriver tidak cocok dengan versi browser, jadi browser tidak bisa dibuka. Perbarui chromedriver di bagian Browser, lalu coba lagi.',
    link: BROWSER_SECTION,
  },
  {
    match: 'Error chromedriver.',
    text: 'Chromedriver tidak ada atau tidak bisa dijalankan, jadi browser tidak bisa dibuka. Periksa dan perbarui chromedriver di bagian Browser, lalu coba lagi.',
    link: BROWSER_SECTION,
  },
  {
    match: 'Gagal update chromedriver.',
    text: 'Chromedriver baru gagal diunduh atau tidak lolos pemeriksaan keamanan, jadi tidak dipasang. Periksa sambungan internet, lalu tekan "Perbarui chromedriver" sekali lagi. Bila tetap gagal, jalankan ulang program lalu coba lagi.',
    link: BROWSER_SECTION,
  },
  {
    match: 'Tidak menemukan chromedriver yang sesuai.',
    text: 'Situs unduhan belum punya chromedriver untuk versi browser ini. Periksa versi browser di bagian Browser; bila browser baru diperbarui, coba lagi nanti.',
    link: BROWSER_SECTION,
  },
  {
    match: 'Silahkan restart untuk menyelesaikan update chromedriver.',
    text: 'Chromedriver baru sudah diunduh. Tutup program (Ctrl+C di jendela konsolnya) lalu jalankan lagi: chromedriver baru dipasang saat program mulai.',
    link: null,
  },
  {
    match: NOT_CONNECTED,
    text: 'Program KiosDeck sedang tidak berjalan atau sedang dimulai ulang. Jalankan programnya lagi; halaman ini tersambung sendiri begitu program siap.',
    link: null,
  },
];

// Why a driver update failed, as the program gives it beside "Gagal update chromedriver.".
export const DRIVER_UPDATE_REASONS = {
  source_unreachable: 'Situs unduhan chromedriver tidak bisa dihubungi. Periksa sambungan internet, lalu tekan "Perbarui chromedriver" lagi.',
  download_failed: 'Unduhan chromedriver terputus, atau filenya tidak bisa disimpan di folder driver. Periksa sambungan internet dan sisa ruang disk, lalu tekan "Perbarui chromedriver" lagi.',
  not_verified: 'File yang terunduh tidak lolos pemeriksaan (tidak cocok dengan sidik dari situs unduhan, atau isinya rusak), jadi dibuang tanpa dipasang. Tekan "Perbarui chromedriver" lagi; bila terus terjadi, coba dari jaringan internet lain.',
  unexpected: 'Terjadi kesalahan tak terduga; rinciannya ada di kiosdeck.log di folder program. Jalankan ulang program, lalu tekan "Perbarui chromedriver" lagi.',
};

// `reason`: the program's key for why it failed, where it gives one; it makes the help precise.
export function helpFor(message, reason = '') {
  const text = String(message ?? '');
  const entry = ERROR_HELP.find((item) => text.includes(item.match)) || null;
  if (entry && reason && DRIVER_UPDATE_REASONS[reason]) return { ...entry, text: DRIVER_UPDATE_REASONS[reason] };
  return entry;
}

// Brings the place a link names into sight and moves the keyboard there.
export function goTo(href) {
  const target = document.querySelector(href);
  if (!target) return;
  target.scrollIntoView({ block: 'start' });
  if (!target.hasAttribute('tabindex')) target.tabIndex = -1;
  target.focus({ preventScroll: true });
}

// The explanation of a message and the link to the place that fixes it (null when it has none);
// null when the page knows no help for the message.
export function helpParts(message, reason = '') {
  const help = helpFor(message, reason);
  if (!help) return null;
  const text = element('span', { className: 'error-help', textContent: help.text, dataset: { help: 'explanation' } });
  let link = null;
  if (help.link) {
    link = element('a', { href: help.link.href, className: 'help-link', textContent: help.link.label, dataset: { help: 'link' } });
    link.addEventListener('click', (event) => {
      event.preventDefault();
      goTo(help.link.href);
    });
  }
  return { text, link };
}

// The same as one block, for a place with room for the whole explanation.
export function helpElement(message, reason = '') {
  const parts = helpParts(message, reason);
  if (!parts) return null;
  return element('p', { className: 'error-help-block' }, parts.link ? [parts.text, ' ', parts.link] : [parts.text]);
}
