// The update server: the manifest (none, from a folder, from config) and the package files.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { startStandin } from './client.mjs';
import { request } from './helpers.mjs';

let standin;
let dir;
before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'norvu-update-test-'));
  mkdirSync(join(dir, 'linux'));
  writeFileSync(join(dir, 'linux', 'norvu-0.2.0.tar.gz'), Buffer.from([0, 1, 2, 255]));
  writeFileSync(join(dir, 'secret.txt'), 'outside linux/');
  standin = await startStandin({ updateDir: dir });
});
after(async () => {
  await standin.stop();
  rmSync(dir, { recursive: true, force: true });
});
beforeEach(async () => { await standin.reset(); });

const manifestUrl = () => `${standin.httpUrl}/linux/latest.json`;

test('no manifest in the folder answers 204 No Content', async () => {
  const r = await request(manifestUrl());
  assert.equal(r.status, 204);
  assert.equal(r.text, '');
});

test('the manifest from the folder, with {{base}} made the requested origin, over HTTP and HTTPS', async () => {
  writeFileSync(join(dir, 'linux', 'latest.json'), JSON.stringify({
    version: '0.2.0', notes: 'New', platforms: { 'linux-x86_64': { url: '{{base}}/linux/norvu-0.2.0.tar.gz', signature: 'c2ln' } },
  }));
  try {
    for (const [base, ca] of [[standin.httpUrl], [standin.httpsUrl, standin.caFile]]) {
      const r = await request(`${base}/linux/latest.json`, { headers: { accept: 'application/json' }, ca });
      assert.equal(r.status, 200);
      const url = r.json.platforms['linux-x86_64'].url;
      assert.equal(url, `${base}/linux/norvu-0.2.0.tar.gz`);
      const pkg = await request(url, { ca });
      assert.equal(pkg.status, 200);
      assert.equal(pkg.headers['content-type'], 'application/octet-stream');
      assert.equal(pkg.text.length > 0, true);
    }
    const [record] = await standin.requests({ route: 'update.manifest' });
    assert.equal(record.headers.accept, 'application/json');
  } finally {
    rmSync(join(dir, 'linux', 'latest.json'));
  }
});

test('config manifest and files take precedence; missing files and paths outside linux/ are 404', async () => {
  await standin.config({
    manifest: { version: '9.9.9', url: '{{base}}/linux/own.bin', signature: 'x' },
    files: { '/linux/own.bin': { bodyBase64: Buffer.from('own').toString('base64') } },
  });
  const m = await request(manifestUrl());
  assert.equal(m.json.url, `${standin.httpUrl}/linux/own.bin`);
  assert.equal((await request(m.json.url)).text, 'own');
  assert.equal((await request(`${standin.httpUrl}/linux/missing.tar.gz`)).status, 404);
  assert.equal((await request(`${standin.httpUrl}/linux/..%2Fsecret.txt`)).status, 404);
  assert.equal((await request(`${standin.httpUrl}/secret.txt`)).status, 404);
});

test('scripted manifest answers: a 404, and a package cut short', async () => {
  await standin.script('update.manifest', { status: 404, body: 'not here' });
  assert.equal((await request(manifestUrl())).status, 404);
  await standin.script('update.package', { cutAfterBytes: 2 });
  const r = await request(`${standin.httpUrl}/linux/norvu-0.2.0.tar.gz`);
  assert.equal(r.headers['content-length'], '4');
  assert.ok(r.error);
});
