// A profile's status history ("Riwayat"): its balance and its three counters over 1, 7, 30 or 90
// days, the periods its session was logged in shaded, values on hover and by keyboard, a CSV
// export, and new points added as the profile's refreshes arrive on the live channel.
import { getJson } from './api.js';
import { element } from './dom.js';
import { formatRupiah } from './format.js';
import {
  baseOptions, formatTime, loadChartLibrary, loggedInShading, nextPoint, keyboardReading, series,
} from './history_chart.js';
import { LIVE } from './live_actions.js';

const RANGES = [1, 7, 30, 90];
const REDRAW_MS = 1000;
const COUNTERS = [
  ['NotifOrderPending', 'Pesanan', '#e4572e'],
  ['NotifChat', 'Chat', '#1971c2'],
  ['NotifComment', 'Diskusi', '#9c36b5'],
];

class HistoryDialog {
  constructor() {
    this.id = null;
    this.days = 7;
    this.points = [];
    this.charts = [];
    this.pending = false;
    this.build();
  }

  build() {
    this.title = element('h3', { id: 'history-title' });
    this.ranges = RANGES.map((days) => element('button', {
      type: 'button', className: 'button-plain button-small', textContent: `${days} hari`, 'aria-pressed': 'false', dataset: { historyDays: String(days) },
    }));
    this.exportLink = element('a', { className: 'button-plain button-small', textContent: 'Ekspor CSV', dataset: { history: 'export' } });
    this.error = element('p', { className: 'form-error', role: 'alert', hidden: true });
    this.live = element('p', { className: 'sr-only', role: 'status', dataset: { history: 'reading' } });
    this.saldoCanvas = element('canvas', { tabIndex: 0, role: 'img', 'aria-label': 'Grafik saldo; panah kiri dan kanan membaca nilai', dataset: { history: 'saldo' } });
    this.countCanvas = element('canvas', { tabIndex: 0, role: 'img', 'aria-label': 'Grafik pesanan, chat dan diskusi; panah kiri dan kanan membaca nilai', dataset: { history: 'counters' } });
    const close = element('button', { type: 'button', textContent: 'Tutup' });
    this.dialog = element('dialog', { className: 'dialog dialog-wide history-dialog', 'aria-labelledby': 'history-title', dataset: { history: 'dialog' } }, [
      this.title,
      element('div', { className: 'history-tools', role: 'group', 'aria-label': 'Periode' }, [...this.ranges, this.exportLink]),
      this.error,
      element('p', { className: 'muted history-legend', textContent: 'Latar hijau: sesi sedang login.' }),
      element('div', { className: 'history-chart' }, [this.saldoCanvas]),
      element('div', { className: 'history-chart' }, [this.countCanvas]),
      this.live,
      element('div', { className: 'dialog-actions' }, [close]),
    ]);
    document.body.append(this.dialog);
    close.addEventListener('click', () => this.dialog.close());
    this.dialog.addEventListener('close', () => this.destroyCharts());
    for (const button of this.ranges) {
      button.addEventListener('click', () => {
        this.days = Number(button.dataset.historyDays);
        this.load();
      });
    }
  }

  async open(id, name) {
    this.id = String(id);
    this.title.textContent = `Riwayat ${name || `Profil #${id}`}`;
    if (!this.dialog.open) this.dialog.showModal();
    await this.load();
  }

  async load() {
    const id = this.id;
    for (const button of this.ranges) button.setAttribute('aria-pressed', String(Number(button.dataset.historyDays) === this.days));
    this.exportLink.href = `/api/history/${id}/export?days=${this.days}`;
    this.exportLink.setAttribute('download', `riwayat_${id}.csv`);
    this.error.hidden = true;
    try {
      const [Chart, answer] = await Promise.all([loadChartLibrary(), getJson(`/api/history/${id}?days=${this.days}`)]);
      if (id !== this.id || !this.dialog.open) return;
      if (!answer.success) throw new Error(answer.message);
      this.points = answer.data.points;
      this.render(Chart);
    } catch (error) {
      this.error.textContent = `Gagal memuat riwayat: ${error.message}`;
      this.error.hidden = false;
    }
  }

  window() {
    const end = Math.floor(Date.now() / 1000);
    return { start: end - this.days * 86400, end };
  }

  render(Chart) {
    this.destroyCharts();
    const { start, end } = this.window();
    this.end = end;
    const saldoOptions = baseOptions(start, end);
    saldoOptions.plugins.tooltip.callbacks.label = (item) => `Saldo: ${formatRupiah(item.parsed.y)}`;
    const saldo = new Chart(this.saldoCanvas, {
      type: 'line',
      data: { datasets: [{ label: 'Saldo', data: series(this.points, 'Saldo', end), borderColor: '#2f9e44' }] },
      options: saldoOptions,
      plugins: [loggedInShading(() => ({ points: this.points, end: this.end }))],
    });
    const countOptions = baseOptions(start, end);
    countOptions.scales.y.ticks = { precision: 0 };
    const counters = new Chart(this.countCanvas, {
      type: 'line',
      data: { datasets: COUNTERS.map(([field, label, color]) => ({ label, data: series(this.points, field, end), borderColor: color, backgroundColor: color })) },
      options: countOptions,
      plugins: [loggedInShading(() => ({ points: this.points, end: this.end }))],
    });
    this.charts = [saldo, counters];
    const say = (text) => { this.live.textContent = text; };
    const at = (chart, index) => formatTime(chart.data.datasets[0].data[index].x);
    keyboardReading(this.saldoCanvas, saldo, (i) => `${at(saldo, i)}: saldo ${formatRupiah(saldo.data.datasets[0].data[i].y)}`, say);
    keyboardReading(this.countCanvas, counters, (i) => `${at(counters, i)}: ${counters.data.datasets.map((d) => `${d.label} ${d.data[i].y}`).join(', ')}`, say);
  }

  destroyCharts() {
    for (const chart of this.charts) chart.destroy();
    this.charts = [];
  }

  // A refresh of the open profile: add its point at once, and redraw at most once every
  // REDRAW_MS however many come: a redraw lays out both charts, and a busy shop's refreshes must
  // not take the page's main thread.
  onUpdated(row) {
    if (!this.dialog.open || !row || String(row.Id) !== this.id || this.charts.length === 0) return;
    const point = nextPoint(this.points.at(-1), row);
    if (!point) return;
    if (this.points.length > 0 && this.points.at(-1).t === point.t) this.points[this.points.length - 1] = point;
    else this.points.push(point);
    if (this.pending) return;
    this.pending = true;
    setTimeout(() => requestAnimationFrame(() => {
      this.pending = false;
      this.redraw();
    }), REDRAW_MS);
  }

  redraw() {
    if (this.charts.length === 0) return;
    const { start, end } = this.window();
    this.end = end;
    const [saldo, counters] = this.charts;
    saldo.data.datasets[0].data = series(this.points, 'Saldo', end);
    COUNTERS.forEach(([field], i) => { counters.data.datasets[i].data = series(this.points, field, end); });
    for (const chart of this.charts) {
      Object.assign(chart.options.scales.x, { min: start, max: end });
      chart.update('none');
    }
  }
}

let dialog = null;

// The live channel feeds the open history; made once for the page.
export function initHistory(channel) {
  dialog = new HistoryDialog();
  channel?.on(LIVE.UPDATED_PROFILE, (row) => dialog.onUpdated(row));
  return dialog;
}

export function openHistory(id, name) {
  if (!dialog) initHistory(null);
  return dialog.open(id, name);
}
