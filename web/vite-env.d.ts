/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The service API's base address, e.g. http://localhost:8750. */
  readonly VITE_VELMORA_API_BASE?: string;
  /** The product web site's base address, e.g. http://localhost:8751. */
  readonly VITE_VELMORA_SITE?: string;
  /** The voice engine's socket in a browser, e.g. ws://localhost:12393/client-ws. */
  readonly VITE_VELMORA_ENGINE_URL?: string;
  /** The support address shown on the About tab. */
  readonly VITE_VELMORA_SUPPORT_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
