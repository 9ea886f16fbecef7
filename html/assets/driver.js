// The Browser section: the installed browser's version beside the driver's, whether the driver
// must change, and the one-click update with its download progress. The progress comes as live
// messages, so every open page follows an update, whichever page started it. Reading the versions
// starts a headless browser in the program, so they are read once the section comes into sight,
// not by every page that opens.

import { getJson, requestJson } from './api.js';
import { helpElement } from './error_help.js';
import { LIVE } from './live_actions.js';

const API = '/api/setting_chromedriver';
const NOT_FOUND_TEXT = 'tidak ditemukan';

function versionText(version) {
  return !version || version === '0' ? NOT_FOUND_TEXT : version;
}

export function initDriver(channel, root = document.querySelector('[data-driver="panel"]')) {
  if (!root) return;
  const part = (name) => root.querySelector(`[data-driver="${name}"]`);
  const browser = part('browser');
  const driver = part('driver');
  const badge = part('badge');
  const system = part('system');
  const button = part('update');
  const retry = part('retry');
  const message = part('message');
  const progressBox = part('progress-box');
  const progress = part('progress');
  const progressText = part('progress-text');

  let loaded = false;
  let loading = false;
  let readFailed = false; // the last read of the versions failed: the seller may read them again
  let updating = false; // this page's request, or another page's update seen on the live channel
  let systemDriver = false;
  let ownRequest = false;

  const refreshButton = () => {
    button.disabled = !loaded || loading || updating || systemDriver;
    button.textContent = updating ? 'Memperbarui…' : 'Perbarui chromedriver';
    retry.hidden = !readFailed;
    retry.disabled = loading || updating;
    root.dataset.driverState = updating ? 'updating' : loading ? 'loading' : 'ready';
  };

  // A failure keeps the program's own words and gets what to do next beside them.
  const showMessage = (text, success, reason = '') => {
    message.textContent = text;
    message.classList.toggle('form-error', !success);
    message.hidden = !text;
    const help = helpElement(text, reason);
    if (help && text) {
      help.querySelector('.help-link')?.remove();
      message.append(help);
    }
  };

  const showProgress = (received, total) => {
    progressBox.hidden = false;
    if (total) {
      progress.max = total;
      progress.value = Math.min(received, total);
      progressText.textContent = `${Math.floor((100 * Math.min(received, total)) / total)}%`;
    } else {
      progress.removeAttribute('value');
      progressText.textContent = `${Math.round(received / 1024)} KiB`;
    }
  };

  const showState = (data) => {
    browser.textContent = versionText(data.browser_version);
    driver.textContent = versionText(data.version);
    badge.hidden = !data.need_update;
    part('missing').hidden = Boolean(data.system_driver) || (data.version && data.version !== '0');
    systemDriver = Boolean(data.system_driver);
    system.hidden = !systemDriver;
  };

  async function load() {
    loading = true;
    refreshButton();
    try {
      const body = await getJson(API);
      if (!body.success) throw new Error('ditolak');
      showState(body.data);
      loaded = true;
      if (readFailed) showMessage('', true);
      readFailed = false;
    } catch {
      readFailed = true;
      showMessage('Versi browser dan chromedriver tidak dapat dibaca.', false);
    } finally {
      loading = false;
      refreshButton();
    }
  }

  async function update() {
    ownRequest = true;
    updating = true;
    refreshButton();
    showMessage('', true);
    showProgress(0, 0);
    try {
      const body = await requestJson('PUT', API);
      showMessage(body.message || '', body.success === true, body.reason);
    } catch {
      showMessage('Server tidak menjawab.', false);
    } finally {
      ownRequest = false;
      updating = false;
      progressBox.hidden = true;
      refreshButton();
    }
    await load();
  }

  channel.on(LIVE.CHROMEDRIVER_UPDATE, (data) => {
    if (!data || typeof data !== 'object') return;
    if (data.stage === 'download') {
      updating = true;
      refreshButton();
      showProgress(Number(data.received) || 0, Number(data.total) || 0);
    } else if (data.stage === 'finished' && !ownRequest) {
      // Another page's update: its outcome, which this page's own request would have answered.
      updating = false;
      progressBox.hidden = true;
      showMessage(data.message || '', data.success === true, data.reason);
      refreshButton();
      load();
    }
  });

  button.addEventListener('click', () => {
    if (!button.disabled) update();
  });
  // A read that failed once (the program restarting, a busy machine) is not the last word.
  retry.addEventListener('click', () => {
    if (!retry.disabled) load();
  });
  const sight = new IntersectionObserver((entries) => {
    if (!entries.some((entry) => entry.isIntersecting)) return;
    sight.disconnect();
    load();
  });
  sight.observe(root);
}

// The live log's line for an update's message.
export function describeDriverUpdate(data) {
  if (data && data.stage === 'finished') return `Chromedriver: ${data.message}`;
  if (data && data.stage === 'download') {
    const received = Number(data.received) || 0;
    const total = Number(data.total) || 0;
    return total ? `Chromedriver diunduh ${Math.floor((100 * received) / total)}%` : `Chromedriver diunduh ${received} byte`;
  }
  return 'Chromedriver';
}
