import { describe, expect, it } from 'vitest';
import {
  blockingLine,
  checkRows,
  deviceOptions,
  measureConnection,
  roomPath,
  startLine,
  type CheckState,
} from './checks';

const allWell: CheckState = {
  requireCamera: false,
  requireMic: false,
  camOn: true,
  camStream: true,
  camError: null,
  micOn: true,
  micStream: true,
  micError: null,
  heard: true,
  speakerTested: true,
  engine: 'ready',
  connection: 120,
  slow: false,
};
const row = (s: Partial<CheckState>, id: string) => checkRows({ ...allWell, ...s }).find((r) => r.id === id)!;

describe('the line under the start button', () => {
  it.each<[string, Partial<CheckState>, string | null]>([
    [
      'both required devices missing come first',
      {
        requireCamera: true,
        requireMic: true,
        camStream: false,
        micStream: false,
        engine: 'stopped',
        connection: 'failed',
      },
      'deviceCheck.block.both',
    ],
    [
      'a required camera with an error',
      { requireCamera: true, camStream: false, camError: 'busy', engine: null },
      'deviceCheck.block.cameraError',
    ],
    [
      'a required camera still opening',
      { requireCamera: true, camStream: false },
      'deviceCheck.block.cameraWait',
    ],
    [
      'a required microphone with an error',
      { requireMic: true, micStream: false, micError: 'denied', engine: 'missing' },
      'deviceCheck.block.micError',
    ],
    [
      'a required microphone still opening',
      { requireMic: true, micStream: false },
      'deviceCheck.block.micWait',
    ],
    ['then a stopped engine', { engine: 'error', connection: 'failed' }, 'deviceCheck.block.engineDown'],
    [
      'then an engine not ready yet',
      { engine: 'starting', connection: 'failed' },
      'deviceCheck.block.engineWait',
    ],
    ['no status yet counts as starting', { engine: null }, 'deviceCheck.block.engineWait'],
    ['then the connection', { connection: 'failed' }, 'deviceCheck.block.offline'],
    ['not measured yet', { connection: null }, 'deviceCheck.block.measuring'],
    // An optional device that fails does not block: the candidate starts muted or without video.
    ['an optional microphone that failed', { micStream: false, micError: 'missing' }, null],
    ['an optional camera that failed', { camStream: false, camError: 'denied' }, null],
  ])('%s', (_, change, key) => {
    expect(blockingLine({ ...allWell, ...change }, 'Harbour')?.key ?? null).toBe(key);
  });

  it('names the company', () => {
    expect(
      blockingLine({ ...allWell, requireMic: true, micStream: false, micError: 'busy' }, 'Harbour')?.values,
    ).toEqual({
      company: 'Harbour',
    });
  });

  it('says ready only once the candidate was heard', () => {
    expect(startLine(allWell, 'H', 'Ngozi')).toEqual({
      key: 'deviceCheck.block.ready',
      values: { devices: 'both', hasName: 'yes', name: 'Ngozi' },
    });
    expect(startLine({ ...allWell, camOn: false }, 'H', '')?.values).toEqual({
      devices: 'mic',
      hasName: 'no',
      name: '',
    });
    // A silent microphone does not block, but shows no ready line.
    expect(startLine({ ...allWell, heard: false }, 'H', 'Ngozi')).toBeNull();
    expect(startLine({ ...allWell, micOn: false }, 'H', 'Ngozi')).toBeNull();
  });
});

describe('check rows', () => {
  it.each<[number, string]>([
    [600, 'ok'],
    [601, 'warn'],
    [0, 'ok'],
  ])('a round trip of %i ms is %s', (ms, state) => {
    const r = row({ connection: ms }, 'connection');
    expect(r.state).toBe(state);
    expect(r.values).toEqual({ ms });
  });

  it.each<[string, Partial<CheckState>, string, string, string]>([
    ['camera off', { camOn: false, camError: 'busy' }, 'camera', 'ok', 'deviceCheck.notes.cameraOff'],
    [
      'optional camera failing',
      { camStream: false, camError: 'busy' },
      'camera',
      'warn',
      'deviceCheck.notes.busy',
    ],
    [
      'required camera failing',
      { requireCamera: true, camStream: false, camError: 'denied' },
      'camera',
      'bad',
      'deviceCheck.notes.denied',
    ],
    ['camera opening', { camStream: false }, 'camera', 'wait', 'deviceCheck.notes.starting'],
    [
      'camera prompt after 6 s',
      { camStream: false, slow: true },
      'camera',
      'wait',
      'deviceCheck.notes.allowPrompt',
    ],
    [
      'microphone missing',
      { micStream: false, micError: 'missing' },
      'mic',
      'bad',
      'deviceCheck.notes.missing',
    ],
    ['silent microphone', { heard: false }, 'mic', 'todo', 'deviceCheck.notes.saySomething'],
    ['speaker untested', { speakerTested: false }, 'speakers', 'todo', 'deviceCheck.notes.pressTest'],
    ['engine missing', { engine: 'missing' }, 'engine', 'bad', 'deviceCheck.notes.engineMissing'],
    ['engine stopped', { engine: 'stopped' }, 'engine', 'bad', 'deviceCheck.notes.engineStopped'],
    ['engine checking', { engine: 'checking' }, 'engine', 'wait', 'deviceCheck.notes.engineStarting'],
    ['offline', { connection: 'failed' }, 'connection', 'bad', 'deviceCheck.notes.offline'],
  ])('%s', (_, change, id, state, note) => {
    const r = row(change, id);
    expect([r.state, r.note]).toEqual([state, note]);
  });

  it('labels required devices', () => {
    const rows = checkRows({ ...allWell, requireCamera: true, requireMic: true });
    expect(rows.map((r) => r.label).slice(0, 2)).toEqual([
      'deviceCheck.rows.cameraRequired',
      'deviceCheck.rows.micRequired',
    ]);
  });
});

describe('the start', () => {
  it.each<[Partial<CheckState>, string]>([
    [{ micOn: true, micError: null }, '/interview'],
    [{ micOn: false }, '/interview?muted=1'],
    [{ micOn: true, micError: 'busy' }, '/interview?muted=1'],
    // A required microphone never starts muted, even when muted in the preview.
    [{ micOn: false, requireMic: true }, '/interview'],
  ])('%o goes to %s', (change, path) => {
    expect(roomPath({ ...allWell, ...change })).toBe(path);
  });
});

describe('the connection check', () => {
  it('keeps the fastest of three round trips, rounded', async () => {
    const times = [0, 250.4, 300, 340.6, 400, 700];
    let i = 0;
    let calls = 0;
    const result = await measureConnection(
      async () => {
        calls++;
      },
      () => times[i++]!,
    );
    expect(calls).toBe(3);
    expect(result).toBe(41);
  });

  it('fails when any of the three fails', async () => {
    let calls = 0;
    const result = await measureConnection(async () => {
      if (++calls === 2) throw new Error('offline');
    });
    expect(result).toBe('failed');
    expect(calls).toBe(2);
  });
});

describe('device lists', () => {
  const dev = (kind: MediaDeviceKind, deviceId: string, label: string) => ({ kind, deviceId, label });
  it('drops the aliases and the vendor and product pair, and numbers the unnamed', () => {
    const list = [
      dev('videoinput', 'default', 'Default'),
      dev('videoinput', 'cam1', 'Integrated Camera (04f2:b6dd)'),
      dev('videoinput', 'cam2', ''),
      dev('audioinput', 'communications', 'Comms'),
      dev('audioinput', 'mic1', 'USB Mic (0d8c:0014) extra'),
    ];
    const n = (k: string) => (i: number) => `${k} ${i}`;
    expect(deviceOptions(list, 'videoinput', n('Camera'))).toEqual([
      { id: 'cam1', label: 'Integrated Camera' },
      { id: 'cam2', label: 'Camera 3' },
    ]);
    expect(deviceOptions(list, 'audioinput', n('Microphone'))).toEqual([
      { id: 'mic1', label: 'USB Mic (0d8c:0014) extra' },
    ]);
  });
});
