import { describe, expect, it } from 'vitest';
import { createApiClient, filenameFrom } from './client';
import { json, testServer } from './testServer';

function setup(token: string | null = 'acc') {
  const server = testServer();
  const api = createApiClient({
    base: server.base,
    getToken: async () => token,
    locale: () => 'de',
    fetch: server.fetch,
  });
  return { server, api };
}

describe('request client', () => {
  it('sends JSON with auth, locale and caller headers, and {} when post has no body', async () => {
    const { server, api } = setup();
    server.on('POST /v1/things', json(200, { ok: true }));
    expect(
      await api.post('/v1/things', undefined, { headers: { 'X-Velmora-Locale': 'fr', 'X-Extra': '1' } }),
    ).toEqual({
      ok: true,
    });
    const [req] = server.seen;
    expect(req?.body).toEqual({});
    expect(req?.headers).toEqual({
      'content-type': 'application/json',
      authorization: 'Bearer acc',
      'x-velmora-locale': 'fr',
      'x-extra': '1',
    });
    expect(req?.init.cache).toBe('no-store');
  });

  it('sends no body and no content type for del, and no authorisation without a token', async () => {
    const { server, api } = setup(null);
    server.on('DELETE /v1/things/1', new Response(null, { status: 204 }));
    expect(await api.del('/v1/things/1')).toBeNull();
    const [req] = server.seen;
    expect(req?.init.body).toBeUndefined();
    expect(req?.headers).toEqual({ 'x-velmora-locale': 'de' });
  });

  it.each([
    ['plain text', new Response('hello', { status: 200 }), 'hello'],
    ['empty', new Response('', { status: 200 }), null],
    ['json', json(200, [1, 2]), [1, 2]],
  ])('returns a %s body as it is', async (_name, reply, expected) => {
    const { server, api } = setup();
    server.on('GET /v1/x', reply);
    expect(await api.get('/v1/x')).toEqual(expected);
  });

  it.each([
    [
      'an error envelope',
      json(409, { error: { code: 'conflict', message: 'Already there', details: { id: 3 } } }),
      { status: 409, code: 'conflict', message: 'Already there', details: { id: 3 } },
    ],
    [
      'a body without error',
      json(500, { oops: 1 }),
      { status: 500, code: 'error', message: 'Request failed (500)' },
    ],
    [
      'a plain-text body',
      new Response('Bad gateway', { status: 502 }),
      { status: 502, code: 'error', message: 'Request failed (502)' },
    ],
    [
      'no response',
      'network' as const,
      { status: 0, code: 'network', message: "Can't reach Velmora. Check your connection and try again." },
    ],
  ])('turns %s into a service error', async (_name, reply, expected) => {
    const { server, api } = setup();
    server.on('GET /v1/x', reply);
    await expect(api.get('/v1/x')).rejects.toEqual(expected);
  });

  it('uploads one multipart field named after the given name, without a JSON content type', async () => {
    const { server, api } = setup();
    server.on('POST /v1/files', json(201, { id: 'f1' }));
    await api.upload('/v1/files', new File(['abc'], 'cv.pdf'));
    await api.upload('/v1/files', new Blob(['abc']), 'named.txt');
    await api.upload('/v1/files', new Blob(['abc']));
    const names = server.seen.map((r) => ((r.init.body as FormData).get('file') as File).name);
    expect(names).toEqual(['cv.pdf', 'named.txt', 'file']);
    expect(server.seen[0]?.headers['content-type']).toBeUndefined();
  });

  it('downloads bytes with the file name from content-disposition', async () => {
    const { server, api } = setup();
    server.on(
      'GET /v1/report.pdf',
      new Response(new Uint8Array([1, 2, 3]), {
        headers: { 'Content-Disposition': 'attachment; filename="report 1.pdf"' },
      }),
    );
    const file = await api.blob('/v1/report.pdf');
    expect([...file.bytes]).toEqual([1, 2, 3]);
    expect(file.filename).toBe('report 1.pdf');
    expect(server.seen[0]?.init.cache).toBeUndefined();

    server.on('GET /v1/gone', json(404, {}));
    await expect(api.blob('/v1/gone')).rejects.toMatchObject({ status: 404, message: 'Download failed' });
  });

  it.each([
    ['attachment; filename="a b.pdf"', 'a b.pdf'],
    ['attachment; filename=plain.csv', 'plain.csv'],
    ["attachment; filename*=UTF-8''na%C3%AFve.txt", 'naïve.txt'],
    [null, 'download'],
    ['attachment; filename="../../.bashrc"', '.bashrc'],
    ['attachment; filename="C:\\temp\\"', 'download'],
    ['inline', 'download'],
  ])('content-disposition %j names %j', (header, name) => {
    expect(filenameFrom(header)).toBe(name);
  });
});
