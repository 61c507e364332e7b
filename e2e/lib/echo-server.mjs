// A local HTTP server on 127.0.0.1 for tests that send requests through the app.
//   any path          -> 200 JSON {method, url, headers, body (UTF-8 text), bodyBase64}
//   /status/<code>    -> that status, JSON echo as body
//   /bytes/<n>        -> n bytes, byte i = i % 256, application/octet-stream
//   /delay/<ms>       -> the echo after ms milliseconds
//   /redirect/<n>     -> 302 to /redirect/<n-1>, ending at the echo
// `routes` adds handlers: { '/path': (req, res, bodyBuffer) => void }, matched by exact path.

import http from 'node:http';

export async function startEchoServer({ routes = {} } = {}) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      const url = new URL(req.url, 'http://127.0.0.1');
      const record = { method: req.method, url: req.url, headers: req.headers, body: body.toString('utf8'), bodyBase64: body.toString('base64') };
      requests.push(record);
      const echo = (status = 200) => {
        const text = JSON.stringify(record);
        res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) });
        res.end(text);
      };
      if (routes[url.pathname]) return routes[url.pathname](req, res, body);
      let m;
      if ((m = url.pathname.match(/^\/status\/(\d{3})$/))) return echo(Number(m[1]));
      if ((m = url.pathname.match(/^\/bytes\/(\d+)$/))) {
        const n = Number(m[1]);
        const buf = Buffer.alloc(n);
        for (let i = 0; i < n; i++) buf[i] = i % 256;
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': n });
        return res.end(buf);
      }
      if ((m = url.pathname.match(/^\/delay\/(\d+)$/))) return void setTimeout(() => echo(), Number(m[1]));
      if ((m = url.pathname.match(/^\/redirect\/(\d+)$/))) {
        const n = Number(m[1]);
        res.writeHead(302, { location: n > 1 ? `/redirect/${n - 1}` : '/echo' });
        return res.end();
      }
      echo();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}
