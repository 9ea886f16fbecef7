// The Shopee seller centre on loopback plain HTTP, as the program's status check calls it: six
// routes answering for one logged-in seller whose figures the test changes between passes.
//
//   const shopee = await startShopeeFake();
//   shopee.seller.toShip = 6;         // the next check reads six orders to ship
//
// Given `accounts` (user name -> password), it also serves the log-in pages that the program's
// automatic log-in drives: a browser whose log-in succeeds gets the seller centre's session cookie,
// so the checks that follow read as logged in.
//   ...
//   await shopee.close();
import { createServer } from 'node:http';

export const SESSION_COOKIE = { domain: '127.0.0.1', name: 'SPC_CDS', path: '/', value: 'cds' };

const USER_ID = 123456;
const SHOP_ID = 987;
const CHAT_TOKEN = 'chat-token-abc';
const CHAT_UID = 5550001;

function cookiesOf(request) {
  const jar = {};
  for (const part of (request.headers.cookie || '').split(';')) {
    const at = part.indexOf('=');
    if (at > 0) jar[part.slice(0, at).trim()] = part.slice(at + 1).trim();
  }
  return jar;
}

const page = (body) => `<!doctype html><html><head><meta charset="utf-8"><title>Shopee</title></head><body>${body}</body></html>`;

function signinForm(message = '') {
  return page('<form class="signin-form" method="post" action="/fake/signin">'
    + '<input type="text" name="username"><input type="password" name="password">'
    + '<input type="hidden" name="remember" value="0" id="remember">'
    + '<label class="remember"><span class="shopee-checkbox__indicator" style="display:inline-block;width:16px;height:16px;border:1px solid #888"'
    + ' onclick="document.getElementById(\'remember\').value=\'1\'"></span> Ingat saya</label>'
    + `<button type="button" onclick="this.form.submit()">Log in</button>${message}</form>`);
}

// [status, headers, html] of a log-in page, or null for a path that is not one.
function loginPage(request, url, body, accounts, logins) {
  const route = `${request.method} ${url.pathname}`;
  if (route === 'GET /') {
    return cookiesOf(request).SPC_CDS === SESSION_COOKIE.value
      ? [200, {}, page('<div class="account-info-box"><span class="account-info">tokomaju</span></div>')]
      : [200, {}, signinForm()];
  }
  if (route === 'GET /account/signin') return [200, {}, signinForm()];
  if (route === 'POST /fake/signin') {
    const form = new URLSearchParams(body);
    const login = { username: form.get('username'), password: form.get('password'), remember: form.get('remember') };
    logins.push(login);
    if (!Object.hasOwn(accounts, login.username) || accounts[login.username] !== login.password) {
      return [200, {}, signinForm('<div class="login-error"> Username atau password salah </div>')];
    }
    return [303, { Location: '/', 'Set-Cookie': `${SESSION_COOKIE.name}=${SESSION_COOKIE.value}; Path=/` }, ''];
  }
  return null;
}

export async function startShopeeFake({ accounts = null } = {}) {
  const logins = []; // { username, password, remember } of every log-in form sent
  const seller = {
    balance: 150000,
    storeName: 'Toko Maju Jaya',
    toShip: 4,
    unread: 7,
  };
  const requests = []; // { method, path, at } of every request, answered or not
  const holds = new Map(); // path -> { waiting: [answer functions], reached }

  // The seller centre only knows a session that sends its SPC_CDS both as a cookie and in the
  // query; anything else reads as logged out, which the page would show plainly.
  const sessionOk = (request, url) => url.searchParams.get('SPC_CDS') === SESSION_COOKIE.value
    && url.searchParams.get('SPC_CDS_VER') === '2'
    && cookiesOf(request).SPC_CDS === SESSION_COOKIE.value;

  const routes = {
    'GET /api/v2/login/': (request, url) => (sessionOk(request, url)
      ? [200, { id: USER_ID, shopid: SHOP_ID, username: 'tokomaju' }]
      : [403, { error: 'not logged in' }]),
    'GET /api/v3/finance/get_wallet_status/': (request, url) => (sessionOk(request, url) && url.searchParams.get('wallet_type') === '0'
      ? [200, { code: 0, data: { balance: seller.balance, currency: 'IDR' } }]
      : [403, { error: 'forbidden' }]),
    'GET /api/v3/general/get_shop/': (request, url) => (sessionOk(request, url)
      ? [200, { code: 0, data: { name: seller.storeName, shop_id: SHOP_ID } }]
      : [403, { error: 'forbidden' }]),
    'GET /api/v3/order/get_order_meta/': (request, url) => (sessionOk(request, url)
      ? [200, { code: 0, data: { toship_unprocessed: seller.toShip, shipping: 2 } }]
      : [403, { error: 'forbidden' }]),
    'POST /webchat/api/v1.2/mini/login': (request, url) => (url.searchParams.get('_uid') === `0-${USER_ID}`
      ? [200, { token: CHAT_TOKEN, user: { uid: CHAT_UID } }]
      : [403, { error: 'unknown user' }]),
    'GET /webchat/api/v1.2/mini/conversation/unread-count': (request, url) => (
      request.headers.authorization === `Bearer ${CHAT_TOKEN}` && url.searchParams.get('_uid') === String(CHAT_UID)
        ? [200, { total_unread_count: seller.unread }]
        : [401, { error: 'bad token' }]),
  };

  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    requests.push({ method: request.method, path: url.pathname, at: Date.now() });
    // Read every body (the chat log-in's is empty) so the connection stays usable.
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const answer = () => {
        const html = accounts && loginPage(request, url, Buffer.concat(chunks).toString(), accounts, logins);
        if (html) {
          const [status, headers, text] = html;
          response.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(text), ...headers });
          response.end(text);
          return;
        }
        const route = routes[`${request.method} ${url.pathname}`];
        const [status, body] = route ? route(request, url) : [404, { error: 'no such route' }];
        const text = JSON.stringify(body);
        response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        response.end(text);
      };
      const hold = holds.get(url.pathname);
      if (!hold) return answer();
      hold.waiting.push(answer);
      hold.arrived();
    });
  });
  await new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', done);
  });

  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    seller,
    requests,
    logins,
    // Resolves once no request has come for `quietMs`.
    async quiet(quietMs = 1000) {
      for (;;) {
        const last = requests.length ? requests.at(-1).at : 0;
        const left = last + quietMs - Date.now();
        if (left <= 0) return;
        await new Promise((done) => setTimeout(done, left));
      }
    },
    // Keeps the answers of one path back until release(), so a check (or a log-in page) stays
    // under way as long as a test needs; `reached` resolves once a request waits.
    hold(path) {
      let arrived;
      const reached = new Promise((done) => { arrived = done; });
      const entry = { waiting: [], arrived };
      holds.set(path, entry);
      return {
        reached,
        release() {
          holds.delete(path);
          for (const answer of entry.waiting) answer();
        },
      };
    },
    close() {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}
