// The gateway talked to as real clients do: curl and the providers' own npm packages, against the gateway
// harness (the real router over a temporary data folder and a loopback fake upstream). Each call checks
// the answer, the served-by header and the ledger row the call left behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { isDeepStrictEqual, promisify } from 'node:util';
import OpenAI from 'openai';
import Anthropic from '@anthropic-ai/sdk';

const run = promisify(execFile);
const harnessPath = process.env.QN_GATEWAY_HARNESS;
if (!harnessPath) throw new Error('QN_GATEWAY_HARNESS names the gateway harness executable');

let folder;
let harness;
let lines;
let base;
let ledger;

async function nextLine() {
  const { value, done } = await lines.next();
  if (done) throw new Error('the harness ended early');
  return JSON.parse(value);
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'qn-clients-'));
  harness = spawn(harnessPath, [folder], { stdio: ['pipe', 'pipe', 'inherit'] });
  lines = createInterface({ input: harness.stdout })[Symbol.asyncIterator]();
  const started = await nextLine();
  base = `http://127.0.0.1:${started.port}`;
  ledger = started.ledger;
});

after(async () => {
  harness?.stdin.end();
  if (harness && harness.exitCode === null) await new Promise((done) => harness.once('exit', done));
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The newest usage row once it is finished (the gateway completes a streamed row after the last byte), newer
// than the one the last call returned, and once it is the one expected: the gateway commits its ledger writes
// a moment after making them, so another reader of the file may still see an older row. Without the expected
// row, the last one seen.
let lastRowId = 0;
async function newestRow(expected) {
  const query = 'SELECT id, account_id, model, status, prompt_tokens, completion_tokens FROM usage ORDER BY id DESC LIMIT 1';
  let seen;
  for (let tries = 0; tries < 100; ++tries) {
    const { stdout } = await run('sqlite3', ['-json', ledger, query]);
    const rows = stdout.trim() ? JSON.parse(stdout) : [];
    if (rows.length && rows[0].status !== null && rows[0].id > lastRowId) {
      const { id, ...row } = rows[0];
      seen = row;
      if (isDeepStrictEqual(row, expected)) {
        lastRowId = id;
        return row;
      }
    }
    await new Promise((done) => setTimeout(done, 50));
  }
  if (seen) return seen;
  throw new Error('no finished usage row');
}

async function rowCount() {
  const { stdout } = await run('sqlite3', [ledger, 'SELECT count(*) FROM usage']);
  return Number(stdout.trim());
}

// Runs curl and splits its dumped head from the body.
async function curl(path, headers, body) {
  const args = ['--silent', '--show-error', '--no-buffer', '--dump-header', '-', '--noproxy', '*', `${base}${path}`,
    '--data-binary', JSON.stringify(body)];
  for (const [name, value] of Object.entries(headers)) args.push('--header', `${name}: ${value}`);
  const { stdout } = await run('curl', args);
  const split = stdout.indexOf('\r\n\r\n');
  const head = stdout.slice(0, split).split('\r\n');
  const found = {};
  for (const line of head.slice(1)) {
    const colon = line.indexOf(':');
    found[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { status: Number(head[0].split(' ')[1]), headers: found, body: stdout.slice(split + 4) };
}

const openaiHeaders = { Authorization: 'Bearer local-key', 'Content-Type': 'application/json' };
const anthropicHeaders = { 'x-api-key': 'local-key', 'anthropic-version': '2023-06-01', 'Content-Type': 'application/json' };
const messages = [{ role: 'user', content: 'Say hello.' }];

// The data lines of an event stream, parsed.
function events(body) {
  return body.split('\n').filter((l) => l.startsWith('data: ') && l !== 'data: [DONE]').map((l) => JSON.parse(l.slice(6)));
}

test('curl', async (t) => {
  await t.test('whole chat completion', async () => {
    const reply = await curl('/v1/chat/completions', openaiHeaders, { model: 'gpt-whole', messages });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers['x-quenlor-served-by'], 'oa-whole/gpt-whole');
    assert.equal(JSON.parse(reply.body).choices[0].message.content, 'Hello from the whole answer.');
    const expected =
      { account_id: 'oa-whole', model: 'gpt-whole', status: 200, prompt_tokens: 12, completion_tokens: 5 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('streamed chat completion', async () => {
    const reply = await curl('/v1/chat/completions', openaiHeaders, { model: 'gpt-stream', messages, stream: true });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers['x-quenlor-served-by'], 'oa-stream/gpt-stream');
    assert.match(reply.headers['content-type'], /^text\/event-stream/);
    assert.ok(reply.body.trimEnd().endsWith('data: [DONE]'));
    const text = events(reply.body).map((e) => e.choices[0]?.delta?.content ?? '').join('');
    assert.equal(text, 'Hello streamed.');
    const expected =
      { account_id: 'oa-stream', model: 'gpt-stream', status: 200, prompt_tokens: 14, completion_tokens: 4 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('whole Anthropic message', async () => {
    const reply = await curl('/v1/messages', anthropicHeaders, { model: 'claude-whole', max_tokens: 64, messages });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers['x-quenlor-served-by'], 'an-whole/claude-whole');
    assert.equal(JSON.parse(reply.body).content[0].text, 'Hello from Claude.');
    const expected =
      { account_id: 'an-whole', model: 'claude-whole', status: 200, prompt_tokens: 20, completion_tokens: 6 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('streamed Anthropic message', async () => {
    const reply = await curl('/v1/messages', anthropicHeaders,
      { model: 'claude-stream', max_tokens: 64, messages, stream: true });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers['x-quenlor-served-by'], 'an-stream/claude-stream');
    const text = events(reply.body).filter((e) => e.type === 'content_block_delta').map((e) => e.delta.text).join('');
    assert.equal(text, 'Hello, streamed Claude.');
    const expected =
      { account_id: 'an-stream', model: 'claude-stream', status: 200, prompt_tokens: 25, completion_tokens: 7 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('a wrong local key is refused and leaves no row', async () => {
    const before = await rowCount();
    const reply = await curl('/v1/chat/completions', { ...openaiHeaders, Authorization: 'Bearer wrong' },
      { model: 'gpt-whole', messages });
    assert.equal(reply.status, 401);
    assert.equal(await rowCount(), before);
  });
});

test('openai package', async (t) => {
  const client = new OpenAI({ apiKey: 'local-key', baseURL: `${base}/v1`, maxRetries: 0 });

  await t.test('whole chat completion', async () => {
    const { data, response } = await client.chat.completions.create({ model: 'gpt-whole', messages }).withResponse();
    assert.equal(response.headers.get('x-quenlor-served-by'), 'oa-whole/gpt-whole');
    assert.equal(data.choices[0].message.content, 'Hello from the whole answer.');
    assert.equal(data.usage.total_tokens, 17);
    const expected =
      { account_id: 'oa-whole', model: 'gpt-whole', status: 200, prompt_tokens: 12, completion_tokens: 5 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('streamed chat completion', async () => {
    // Asked as most tools ask, without stream_options: every chunk has its first choice, as the provider's
    // own API sends them, and the row has the usage the gateway asked for on the client's behalf.
    const { data: stream, response } = await client.chat.completions
      .create({ model: 'gpt-stream', messages, stream: true }).withResponse();
    assert.equal(response.headers.get('x-quenlor-served-by'), 'oa-stream/gpt-stream');
    let text = '';
    for await (const chunk of stream) {
      text += chunk.choices[0].delta.content ?? '';
      assert.equal(chunk.usage ?? null, null);
    }
    assert.equal(text, 'Hello streamed.');
    const expected =
      { account_id: 'oa-stream', model: 'gpt-stream', status: 200, prompt_tokens: 14, completion_tokens: 4 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('streamed chat completion that asks for its usage', async () => {
    const stream = await client.chat.completions
      .create({ model: 'gpt-stream', messages, stream: true, stream_options: { include_usage: true } });
    let usage;
    for await (const chunk of stream) usage = chunk.usage ?? usage;
    assert.equal(usage.completion_tokens, 4);
    const expected =
      { account_id: 'oa-stream', model: 'gpt-stream', status: 200, prompt_tokens: 14, completion_tokens: 4 };
    assert.deepEqual(await newestRow(expected), expected);
  });
});

test('@anthropic-ai/sdk package', async (t) => {
  const client = new Anthropic({ apiKey: 'local-key', baseURL: base, maxRetries: 0 });

  await t.test('whole message', async () => {
    const { data, response } = await client.messages
      .create({ model: 'claude-whole', max_tokens: 64, messages }).withResponse();
    assert.equal(response.headers.get('x-quenlor-served-by'), 'an-whole/claude-whole');
    assert.equal(data.content[0].text, 'Hello from Claude.');
    assert.equal(data.usage.output_tokens, 6);
    const expected =
      { account_id: 'an-whole', model: 'claude-whole', status: 200, prompt_tokens: 20, completion_tokens: 6 };
    assert.deepEqual(await newestRow(expected), expected);
  });

  await t.test('streamed message', async () => {
    const { data: stream, response } = await client.messages
      .create({ model: 'claude-stream', max_tokens: 64, messages, stream: true }).withResponse();
    assert.equal(response.headers.get('x-quenlor-served-by'), 'an-stream/claude-stream');
    let text = '';
    let outputTokens;
    for await (const event of stream) {
      if (event.type === 'content_block_delta') text += event.delta.text;
      if (event.type === 'message_delta') outputTokens = event.usage.output_tokens;
    }
    assert.equal(text, 'Hello, streamed Claude.');
    assert.equal(outputTokens, 7);
    const expected =
      { account_id: 'an-stream', model: 'claude-stream', status: 200, prompt_tokens: 25, completion_tokens: 7 };
    assert.deepEqual(await newestRow(expected), expected);
  });
});

test('the upstream got each account its own key, never the local one; the harness ends cleanly', async () => {
  const exited = new Promise((done) => harness.once('exit', (code, signal) => done({ code, signal })));
  harness.stdin.end();
  const { upstream } = await nextLine();
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.equal(upstream.length, 9);
  for (const request of upstream) {
    const account = request.path.split('/')[1];
    const sent = request.path.includes('/anthropic/') ? request['x-api-key'] : request.authorization;
    assert.equal(sent, request.path.includes('/anthropic/') ? `key-${account}` : `Bearer key-${account}`);
    assert.ok(!JSON.stringify(request).includes('local-key'));
  }
});
