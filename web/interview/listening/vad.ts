// The voice-activity detector: Silero VAD v5 run by ONNX Runtime Web with one WebAssembly
// thread. Every file it needs (model, audio worklet, runtime) comes from the app's own
// `./libs/`, never from the network. Loaded on demand so the first page stays small.
import type { Detector, DetectorEvents } from './listener';

/** Where the model, the worklet and the runtime's WebAssembly files are served from. */
export const LIBS_PATH = './libs/';

/** Silero VAD v5 at 512 samples (32 ms) per frame. */
export const VAD_SETTINGS = {
  model: 'v5',
  positiveSpeechThreshold: 0.5,
  negativeSpeechThreshold: 0.35,
  redemptionFrames: 30,
  preSpeechPadFrames: 8,
  minSpeechFrames: 8,
} as const;
export const FRAME_MS = 32;

type VadModule = typeof import('@ricky0123/vad-web');

let loading: Promise<VadModule> | null = null;

/** Loads the detector code and the runtime once per page; a failure is tried again next time. */
export function loadVoiceActivity(): Promise<VadModule> {
  if (!loading) {
    loading = import('@ricky0123/vad-web');
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** Started by the device check so the room's listener starts faster; failures are ignored. */
export function preloadVoiceActivity(): void {
  void loadVoiceActivity().catch(() => undefined);
}

/** `./libs/` as an absolute address, so every loader resolves it against the page. */
export function libsBase(base: string = document.baseURI): string {
  return new URL(LIBS_PATH, base).href;
}

/** Creates and starts the detector on the stream. The stream's tracks are the caller's to stop. */
export async function createVadDetector(stream: MediaStream, events: DetectorEvents): Promise<Detector> {
  const mod = await loadVoiceActivity();
  const libs = libsBase();
  const vad = await mod.MicVAD.new({
    model: VAD_SETTINGS.model,
    positiveSpeechThreshold: VAD_SETTINGS.positiveSpeechThreshold,
    negativeSpeechThreshold: VAD_SETTINGS.negativeSpeechThreshold,
    redemptionMs: VAD_SETTINGS.redemptionFrames * FRAME_MS,
    preSpeechPadMs: VAD_SETTINGS.preSpeechPadFrames * FRAME_MS,
    minSpeechMs: VAD_SETTINGS.minSpeechFrames * FRAME_MS,
    baseAssetPath: libs,
    onnxWASMBasePath: libs,
    ortConfig: (ort) => {
      // One thread, so no cross-origin isolation is needed.
      ort.env.wasm.numThreads = 1;
      ort.env.logLevel = 'error';
    },
    getStream: async () => stream,
    // The page that opened the stream stops its tracks, never the detector.
    pauseStream: async () => undefined,
    resumeStream: async () => stream,
    startOnLoad: true,
    onSpeechStart: () => events.onSpeechStart(),
    onSpeechRealStart: () => events.onSpeechRealStart(),
    onVADMisfire: () => events.onMisfire(),
    onSpeechEnd: (audio) => events.onSpeechEnd(audio),
  });
  return { destroy: () => vad.destroy() };
}
