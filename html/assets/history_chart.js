// What the history charts share: the chart library, loaded only when a chart is first shown (the
// page without charts stays as light as before), the time axis in the seller's local time, the
// shading of the periods a session was logged in, and reading values by keyboard.
import { element } from './dom.js';

export const FIELDS = ['Loggenin', 'Saldo', 'NotifOrderPending', 'NotifChat', 'NotifComment'];
const HOUR = 3600;

let library = null;

// The chart library (Debian's Chart.js, placed beside the page by the build) as window.Chart.
export function loadChartLibrary() {
  if (window.Chart) return Promise.resolve(window.Chart);
  if (!library) {
    library = new Promise((resolve, reject) => {
      const script = element('script', { src: '/vendor/chart.min.js' });
      script.addEventListener('load', () => resolve(window.Chart));
      script.addEventListener('error', () => {
        library = null;
        reject(new Error('pustaka grafik tidak dapat dimuat'));
      });
      document.head.append(script);
    });
  }
  return library;
}

const pad = (n) => String(n).padStart(2, '0');

export function formatTime(seconds, withDate = true) {
  const d = new Date(seconds * 1000);
  const time = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  return withDate ? `${pad(d.getDate())}/${pad(d.getMonth() + 1)} ${time}` : time;
}

// The next point after `last` for a refreshed row, by the rule the program records by: a value
// that could not be read (a failure code) keeps the last known one, and a point is kept when a
// value changed or the last point is an hour old. Null when nothing is to be added.
export function nextPoint(last, row, now = Math.floor(Date.now() / 1000)) {
  const point = { t: now };
  let changed = !last || now - last.t >= HOUR;
  for (const field of FIELDS) {
    let value = Number(row[field]);
    if (!Number.isFinite(value) || value === -1 || value === -2) value = last ? last[field] : -1;
    point[field] = value;
    if (last && value !== last[field]) changed = true;
  }
  return changed ? point : null;
}

// Shades the spans in which the points say the session was logged in. `source` gives the points
// and the window's end at each draw, so a live point shows without rebuilding the chart (the
// library's option resolver would wrap a list given as an option).
export function loggedInShading(source) {
  return {
    id: 'loggedInShading',
    beforeDatasetsDraw(chart) {
      drawShading(chart, source());
    },
  };
}

function drawShading(chart, { points, end }) {
  if (!points || points.length === 0) return;
  {
    const { ctx, chartArea, scales } = chart;
    ctx.save();
    ctx.fillStyle = 'rgba(47, 158, 68, 0.12)';
    for (let i = 0; i < points.length; i += 1) {
      if (points[i].Loggenin !== 1) continue;
      const from = Math.max(chartArea.left, scales.x.getPixelForValue(points[i].t));
      const until = i + 1 < points.length ? points[i + 1].t : end;
      const to = Math.min(chartArea.right, scales.x.getPixelForValue(until));
      if (to > from) ctx.fillRect(from, chartArea.top, to - from, chartArea.bottom - chartArea.top);
    }
    ctx.restore();
  }
}

// A time axis of seconds, labelled in local time; days and nights beyond two days show the date.
export function timeAxis(start, end) {
  const long = end - start > 2 * 86400;
  return {
    type: 'linear',
    min: start,
    max: end,
    ticks: { maxTicksLimit: 8, callback: (value) => formatTime(value, long) },
  };
}

// Arrow keys, Home and End on the focused chart move through its points and show each value in
// the tooltip; `say` gets the same text for the page's live region.
export function keyboardReading(canvas, chart, describe, say) {
  let index = -1;
  canvas.addEventListener('keydown', (event) => {
    const count = chart.data.datasets[0]?.data.length || 0;
    if (count === 0) return;
    const moves = { ArrowLeft: index - 1, ArrowRight: index + 1, Home: 0, End: count - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    index = Math.min(count - 1, Math.max(0, index < 0 && event.key === 'ArrowLeft' ? count - 1 : moves[event.key]));
    const active = chart.data.datasets.map((_, datasetIndex) => ({ datasetIndex, index }));
    chart.setActiveElements(active);
    chart.tooltip.setActiveElements(active, { x: 0, y: 0 });
    chart.update('none');
    say(describe(index));
  });
  canvas.addEventListener('blur', () => {
    index = -1;
    chart.setActiveElements([]);
    chart.tooltip.setActiveElements([], { x: 0, y: 0 });
    chart.update('none');
  });
}

// Points of a step chart: each value holds until the next point, the last one until `end`.
// Failure codes (never known values) draw as 0.
export function series(points, field, end) {
  const data = points.map((p) => ({ x: p.t, y: Math.max(0, p[field]) }));
  if (data.length > 0 && data.at(-1).x < end) data.push({ x: end, y: data.at(-1).y });
  return data;
}

// Options every history chart shares: no animation (a live chart redraws often), values of all
// lines at the hovered time.
export function baseOptions(start, end) {
  return {
    animation: false,
    responsive: true,
    maintainAspectRatio: false,
    parsing: false,
    normalized: true,
    interaction: { mode: 'index', intersect: false },
    elements: { point: { radius: 0, hitRadius: 6 }, line: { borderWidth: 2, stepped: 'after' } },
    scales: { x: timeAxis(start, end), y: { beginAtZero: true } },
    plugins: { tooltip: { callbacks: { title: (items) => (items.length ? formatTime(items[0].parsed.x) : '') } } },
  };
}
