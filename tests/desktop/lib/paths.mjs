import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

// The test build of the host (automation hooks compiled in); VELMORA_HOST_BIN overrides it.
export function hostBinary() {
  const bin = process.env.VELMORA_HOST_BIN ?? resolve(repoRoot, 'build/debug/host/velmora');
  if (!existsSync(bin)) throw new Error(`host binary not found at ${bin}; run make build first`);
  return bin;
}

// A helper program built next to the host's tests (build/<preset>/host/tests/<name>).
export function hostTool(name) {
  const bin = resolve(dirname(hostBinary()), 'tests', name);
  if (!existsSync(bin)) throw new Error(`${name} not found at ${bin}; build the host's tests`);
  return bin;
}
