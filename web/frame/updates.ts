// The desktop update check: the installed version against the service's latest.
import { API_BASE } from '../api/config';
import { getT } from '../i18n/current';
import { host, type HostBridge } from '../host/bridge';
import { alertDialog, confirmDialog } from './shared/ui/dialogs';
import { isNewer } from './version';

export interface UpdateDeps {
  bridge: HostBridge;
  base: string;
  fetch: typeof fetch;
  alert: typeof alertDialog;
  confirm: typeof confirmDialog;
}

const defaults = (): UpdateDeps => ({
  bridge: host,
  base: API_BASE,
  fetch: (...args) => fetch(...args),
  alert: alertDialog,
  confirm: confirmDialog,
});

async function latestVersion(deps: UpdateDeps): Promise<string | null> {
  try {
    const res = await deps.fetch(`${deps.base}/v1/client-config`, { cache: 'no-store' });
    if (!res.ok) return null;
    const body = (await res.json()) as { desktop?: { latestVersion?: unknown } } | null;
    const latest = body?.desktop?.latestVersion;
    return typeof latest === 'string' && latest.trim() ? latest.trim() : null;
  } catch {
    return null;
  }
}

/**
 * Compares the installed version with the latest one. An interactive check reports every
 * outcome; an automatic one speaks only when there is something newer.
 */
export async function checkUpdates(interactive: boolean, overrides: Partial<UpdateDeps> = {}): Promise<void> {
  const deps = { ...defaults(), ...overrides };
  if (deps.bridge.kind !== 'desktop') return;
  const t = getT();
  let version: string;
  let site: string;
  try {
    const info = await deps.bridge.info();
    version = info.version;
    site = info.site;
  } catch {
    if (interactive)
      await deps.alert({ title: t('updates.failedTitle'), body: t('updates.failedBody'), tone: 'warning' });
    return;
  }
  const latest = await latestVersion(deps);
  if (!latest) {
    if (interactive)
      await deps.alert({ title: t('updates.failedTitle'), body: t('updates.failedBody'), tone: 'warning' });
    return;
  }
  if (isNewer(latest, version)) {
    const download = await deps.confirm({
      title: t('updates.availableTitle'),
      body: t('updates.availableBody', { latest, version }),
      confirmLabel: t('updates.download'),
      cancelLabel: t('updates.later'),
    });
    if (download) await deps.bridge.openExternal(`${site}/download`);
    return;
  }
  if (interactive) {
    await deps.alert({ title: t('updates.upToDateTitle'), body: t('updates.upToDateBody', { version }) });
  }
}
