// Binding a fresh engine connection to one interview session.
import { DEFAULT_ENGINE_URL, type EngineStatus } from '../../host/bridge';
import { createEngineConnection, type EngineConnection, type SocketFactory } from './connection';

export const HANDSHAKE_TIMEOUT_MS = 20_000;
export const START_MARKER = '[[VELMORA:START]]';

/** Raised when the engine is not running, unreachable, or did not accept the session. */
export class EngineUnavailable extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'EngineUnavailable';
  }
}

export interface SessionBinding {
  baseUrl: string;
  token: string;
  voice: string;
  voiceFileUrl?: string | undefined;
}

export interface HandshakeDeps {
  ensure: () => Promise<EngineStatus>;
  makeSocket?: SocketFactory;
  /** True once the caller no longer wants the connection (the room closed meanwhile). */
  closed: () => boolean;
}

/** The engine's address once the host says it runs, else raises `EngineUnavailable`. */
export async function engineAddress(ensure: () => Promise<EngineStatus>): Promise<string> {
  let status: EngineStatus;
  try {
    status = await ensure();
  } catch (error) {
    throw new EngineUnavailable(error instanceof Error ? error.message : String(error));
  }
  if (status?.state !== 'ready') throw new EngineUnavailable(`engine ${status?.state ?? 'unknown'}`);
  return status.url || DEFAULT_ENGINE_URL;
}

/**
 * Opens a connection and binds it to the session. Answers the bound connection, or null when
 * the caller closed meanwhile (the connection is then closed); raises `EngineUnavailable`.
 */
export async function bindEngine(
  binding: SessionBinding,
  deps: HandshakeDeps,
): Promise<EngineConnection | null> {
  const url = await engineAddress(deps.ensure);
  const conn = createEngineConnection(url, deps.makeSocket);
  try {
    await conn.connect();
  } catch (error) {
    throw new EngineUnavailable(error instanceof Error ? error.message : String(error));
  }
  if (deps.closed()) {
    conn.close();
    return null;
  }
  conn.send({
    type: 'interview-session-start',
    base_url: binding.baseUrl,
    token: binding.token,
    voice: binding.voice,
    ...(binding.voiceFileUrl ? { voice_file_url: binding.voiceFileUrl } : {}),
  });
  let answer: string;
  try {
    answer = (
      await conn.waitFor(['interview-session-ready', 'interview-session-error'], HANDSHAKE_TIMEOUT_MS)
    ).type;
  } catch (error) {
    conn.close();
    throw new EngineUnavailable(error instanceof Error ? error.message : String(error));
  }
  if (answer !== 'interview-session-ready') {
    conn.close();
    throw new EngineUnavailable(answer);
  }
  if (deps.closed()) {
    conn.close();
    return null;
  }
  return conn;
}
