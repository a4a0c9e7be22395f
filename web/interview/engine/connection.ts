// One WebSocket to the local voice engine: connect with a time-out, keep it alive, pass JSON
// messages both ways, and tell whether a close was ours.

/** A message from the engine: a JSON object with a `type`; other fields as the engine sent them. */
export interface EngineMessage {
  type: string;
  [field: string]: unknown;
}

/** A message the page sends. */
export type OutgoingMessage =
  | { type: 'heartbeat' }
  | {
      type: 'interview-session-start';
      base_url: string;
      token: string;
      voice: string;
      voice_file_url?: string;
    }
  | { type: 'text-input'; text: string; images: [] }
  | { type: 'mic-audio-data'; audio: number[] }
  | { type: 'mic-audio-end'; images: [] }
  | { type: 'interrupt-signal'; text: string }
  | { type: 'frontend-playback-complete' }
  | { type: 'interview-session-end' }
  | { type: 'voice-file-create'; audio: string };

export const ENGINE_UNREACHABLE = 'engine-unreachable';
export const ENGINE_TIMEOUT = 'engine-timeout';
export const CONNECT_TIMEOUT_MS = 6000;
export const HEARTBEAT_MS = 10_000;

/** The parts of a WebSocket the connection uses, so tests can hand in their own. */
export interface SocketLike {
  readonly readyState: number;
  onopen: ((ev: Event) => void) | null;
  onerror: ((ev: Event) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  send(data: string): void;
  close(): void;
}

export type SocketFactory = (url: string) => SocketLike;

const OPEN = 1;

export interface EngineConnection {
  connect(timeoutMs?: number): Promise<void>;
  send(message: OutgoingMessage): void;
  on(listener: (message: EngineMessage) => void): () => void;
  onClose(listener: (expectedClose: boolean) => void): () => void;
  waitFor(types: readonly string[], timeoutMs: number): Promise<EngineMessage>;
  close(): void;
  /** True while the socket is open. */
  readonly open: boolean;
}

function parse(data: unknown): EngineMessage | null {
  if (typeof data !== 'string') return null;
  try {
    const value: unknown = JSON.parse(data);
    if (typeof value === 'object' && value !== null && typeof (value as EngineMessage).type === 'string') {
      return value as EngineMessage;
    }
  } catch {
    // Unparseable text is dropped; the connection carries on.
  }
  return null;
}

export function createEngineConnection(
  url: string,
  makeSocket: SocketFactory = (u) => new WebSocket(u),
): EngineConnection {
  let socket: SocketLike | null = null;
  let heartbeat: ReturnType<typeof setInterval> | null = null;
  let expectedClose = false;
  const listeners = new Set<(message: EngineMessage) => void>();
  const closeListeners = new Set<(expectedClose: boolean) => void>();

  const stopHeartbeat = () => {
    if (heartbeat !== null) clearInterval(heartbeat);
    heartbeat = null;
  };

  const send = (message: OutgoingMessage) => {
    if (socket && socket.readyState === OPEN) socket.send(JSON.stringify(message));
  };

  const connect = (timeoutMs = CONNECT_TIMEOUT_MS): Promise<void> =>
    new Promise<void>((resolve, reject) => {
      expectedClose = false;
      let settled = false;
      let opened = false;
      let ws: SocketLike;
      try {
        ws = makeSocket(url);
      } catch {
        reject(new Error(ENGINE_UNREACHABLE));
        return;
      }
      socket = ws;
      const timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        if (socket === ws) socket = null;
        try {
          ws.close();
        } catch {
          // already closing
        }
        reject(new Error(ENGINE_TIMEOUT));
      }, timeoutMs);
      ws.onopen = () => {
        if (settled) {
          // Opened after the time-out: this socket is no longer wanted.
          ws.close();
          return;
        }
        settled = true;
        opened = true;
        clearTimeout(timer);
        stopHeartbeat();
        heartbeat = setInterval(() => send({ type: 'heartbeat' }), HEARTBEAT_MS);
        resolve();
      };
      ws.onerror = () => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        if (socket === ws) socket = null;
        reject(new Error(ENGINE_UNREACHABLE));
      };
      ws.onmessage = (ev) => {
        const message = parse(ev.data);
        if (!message) return;
        for (const listener of [...listeners]) listener(message);
      };
      ws.onclose = () => {
        if (socket === ws) {
          stopHeartbeat();
          socket = null;
        }
        // Only a socket that opened is reported: a failed connect has already rejected.
        if (!opened) return;
        opened = false;
        for (const listener of [...closeListeners]) listener(expectedClose);
      };
    });

  return {
    connect,
    send,
    on(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    onClose(listener) {
      closeListeners.add(listener);
      return () => closeListeners.delete(listener);
    },
    waitFor(types, timeoutMs) {
      return new Promise<EngineMessage>((resolve, reject) => {
        const off = () => {
          listeners.delete(listener);
          clearTimeout(timer);
        };
        const listener = (message: EngineMessage) => {
          if (!types.includes(message.type)) return;
          off();
          resolve(message);
        };
        const timer = setTimeout(() => {
          off();
          reject(new Error(`timeout waiting for ${types.join('/')}`));
        }, timeoutMs);
        listeners.add(listener);
      });
    },
    close() {
      expectedClose = true;
      stopHeartbeat();
      const ws = socket;
      socket = null;
      if (!ws) return;
      // Close listeners still hear about it, with `expectedClose` set.
      try {
        ws.close();
      } catch {
        // already closed
      }
    },
    get open() {
      return socket !== null && socket.readyState === OPEN;
    },
  };
}
