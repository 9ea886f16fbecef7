// The business trend on the dashboard: total balance and pending orders of the active profiles
// over the chosen period, one point an hour (or a day beyond 30 days). Refreshes arriving on the
// live channel are taken in by reading the trend again, at most once every TREND_REFRESH_MS: the
// sums need every profile's state, and a hundred updates a second must not mean a hundred reads.
import { getJson } from './api.js';
import { formatRupiah } from './format.js';
import { baseOptions, formatTime, keyboardReading, loadChartLibrary } from './history_chart.js';
import { LIVE } from './live_actions.js';

const TREND_REFRESH_MS = 15000;

export class DashboardTrend {
  constructor(root) {
    this.root = root;
    this.$ = (name) => root.querySelector(`[data-trend="${name}"]`);
    this.chart = null;
    this.dirty = false;
    this.loading = null;
  }

  start(channel) {
    this.$('days').addEventListener('change', () => this.load());
    channel?.on(LIVE.UPDATED_PROFILE, () => { this.dirty = true; });
    this.timer = setInterval(() => {
      if (this.dirty && document.visibilityState === 'visible') this.load();
    }, TREND_REFRESH_MS);
    return this.load();
  }

  days() {
    return Number(this.$('days').value) || 7;
  }

  async load() {
    this.dirty = false;
    const days = this.days();
    this.$('export').href = `/api/history/dashboard/export?days=${days}`;
    try {
      const [Chart, answer] = await Promise.all([loadChartLibrary(), getJson(`/api/history/dashboard?days=${days}`)]);
      if (!answer.success) throw new Error(answer.message);
      this.$('error').hidden = true;
      this.show(Chart, answer.data.points, days);
    } catch (error) {
      this.$('error').textContent = `Gagal memuat tren: ${error.message}`;
      this.$('error').hidden = false;
    }
  }

  show(Chart, points, days) {
    const end = points.length ? points.at(-1).t : Math.floor(Date.now() / 1000);
    const saldo = points.map((p) => ({ x: p.t, y: p.Saldo }));
    const orders = points.map((p) => ({ x: p.t, y: p.NotifOrderPending }));
    if (this.chart) {
      this.chart.data.datasets[0].data = saldo;
      this.chart.data.datasets[1].data = orders;
      Object.assign(this.chart.options.scales.x, { min: end - days * 86400, max: end });
      this.chart.update('none');
      return;
    }
    const options = baseOptions(end - days * 86400, end);
    options.elements.line.stepped = false;
    options.scales.y = { beginAtZero: true, position: 'left', ticks: { callback: (v) => formatRupiah(v) } };
    options.scales.orders = { beginAtZero: true, position: 'right', grid: { drawOnChartArea: false }, ticks: { precision: 0 } };
    options.plugins.tooltip.callbacks.label = (item) => (item.datasetIndex === 0 ? `Saldo: ${formatRupiah(item.parsed.y)}` : `Pesanan: ${item.parsed.y}`);
    const canvas = this.$('chart');
    this.chart = new Chart(canvas, {
      type: 'line',
      data: {
        datasets: [
          { label: 'Total saldo', data: saldo, borderColor: '#2f9e44', yAxisID: 'y' },
          { label: 'Pesanan baru', data: orders, borderColor: '#e4572e', yAxisID: 'orders' },
        ],
      },
      options,
    });
    const chart = this.chart;
    keyboardReading(canvas, chart, (i) => `${formatTime(chart.data.datasets[0].data[i].x)}: saldo ${formatRupiah(chart.data.datasets[0].data[i].y)}, pesanan ${chart.data.datasets[1].data[i].y}`,
      (text) => { this.$('reading').textContent = text; });
  }
}

export function initDashboardTrend(channel, root = document.querySelector('[data-trend="panel"]')) {
  if (!root) return null;
  const trend = new DashboardTrend(root);
  trend.start(channel);
  return trend;
}
