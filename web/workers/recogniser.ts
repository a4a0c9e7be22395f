// The in-page recogniser worker's protocol: load a speech-recognition model once, then
// transcribe mono 16 kHz audio. The model runtime is handed in, so the same handler runs
// inside the worker and in tests.

export type RecogniserRequest =
  { type: 'load'; id: number; model: string } | { type: 'transcribe'; id: number; audio: Float32Array };

export type RecogniserAnswer =
  | { type: 'progress'; id: number; loaded: number; total: number }
  | { type: 'done'; id: number; text?: string }
  | { type: 'error'; id: number; message: string };

/** One progress report of a model download. */
export interface FileProgress {
  file?: string;
  loaded?: number;
  total?: number;
}

export type Transcriber = (
  audio: Float32Array,
  options: { chunk_length_s: number; stride_length_s: number },
) => Promise<{ text?: string } | { text?: string }[] | null | undefined>;

/** Creates the recognition pipeline for a model (q8 on WebAssembly, files from the model hub). */
export type PipelineLoader = (model: string, onProgress: (p: FileProgress) => void) => Promise<Transcriber>;

const TAGS = /\[(BLANK_AUDIO|MUSIC|NOISE|SOUND)\]|\((?:music|noise|silence)[^)]*\)/gi;

/** The recognised text without blank-audio, music, noise and sound tags. */
export function cleanTranscript(result: Awaited<ReturnType<Transcriber>>): string {
  let text = '';
  if (Array.isArray(result)) text = result.map((r) => r.text ?? '').join(' ');
  else if (result) text = result.text ?? '';
  return text.replace(TAGS, '').trim();
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Answers requests one at a time, in arrival order, apart from waiting for the model. */
export function createRecogniser(loadPipeline: PipelineLoader, post: (answer: RecogniserAnswer) => void) {
  let pipeline: Promise<Transcriber> | null = null;

  const load = (id: number, model: string): Promise<void> => {
    if (!pipeline) {
      const files = new Map<string, { loaded: number; total: number }>();
      pipeline = loadPipeline(model, (p) => {
        if (!p.total) return;
        files.set(p.file ?? '', { loaded: p.loaded ?? 0, total: p.total });
        let loaded = 0;
        let total = 0;
        for (const f of files.values()) {
          loaded += f.loaded;
          total += f.total;
        }
        post({ type: 'progress', id, loaded, total });
      });
      // A failed load is forgotten so the next one tries again.
      pipeline.catch(() => {
        pipeline = null;
      });
    }
    return pipeline.then(() => undefined);
  };

  return async function handle(request: RecogniserRequest): Promise<void> {
    try {
      if (request.type === 'load') {
        await load(request.id, request.model);
        post({ type: 'done', id: request.id });
        return;
      }
      if (request.type === 'transcribe') {
        if (!pipeline) {
          post({ type: 'error', id: request.id, message: 'speech model not loaded' });
          return;
        }
        const run = await pipeline;
        const result = await run(request.audio, { chunk_length_s: 30, stride_length_s: 5 });
        post({ type: 'done', id: request.id, text: cleanTranscript(result) });
      }
    } catch (error) {
      post({ type: 'error', id: request.id, message: messageOf(error) });
    }
  };
}
