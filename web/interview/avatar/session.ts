// The streaming-avatar client as the presenter uses it, loaded only for video interviews.

/** The parts of the avatar service's session the presenter relies on. */
export interface AvatarSession {
  on(event: string, handler: (...args: unknown[]) => void): unknown;
  start(): Promise<void>;
  stop(): Promise<void>;
  attach(element: HTMLMediaElement): void;
  /** Base64 PCM (16-bit, mono, 24 kHz) for the avatar to speak with lip-sync. */
  repeatAudio(pcm: string): unknown;
  interrupt(): void;
  keepAlive?(): Promise<void>;
}

export type AvatarSessionFactory = (token: string) => AvatarSession;

export const AVATAR_EVENTS = {
  streamReady: 'session.stream_ready',
  disconnected: 'session.disconnected',
  speakStarted: 'avatar.speak_started',
  speakEnded: 'avatar.speak_ended',
} as const;

/** Loads the avatar client in its own chunk, the first time a video interview starts. */
export async function loadLiveAvatar(): Promise<AvatarSessionFactory> {
  const sdk = await import('@heygen/liveavatar-web-sdk');
  // The candidate's microphone belongs to the room's listener, never the avatar's voice chat.
  return (token) => new sdk.LiveAvatarSession(token, { voiceChat: false }) as unknown as AvatarSession;
}
