// For an organiser account that has no workspace yet: set one up (or accept the invitation)
// on the web site, then come back.
import { useState } from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { StatePage } from '../layout/FullPage';
import { KeyIcon } from '../layout/icons';
import { useRouter } from '../RouterProvider';
import { siteAddress } from '../usePagePlatform';

export function SetupPage() {
  const t = useT();
  const { navigate } = useRouter();
  const { me, config, refreshMe } = useSession();
  const [busy, setBusy] = useState(false);
  const site = siteAddress(config?.appUrl);
  const invite = me?.pendingInvite ?? null;

  const finished = async () => {
    setBusy(true);
    try {
      await refreshMe();
    } catch {
      // Nothing changes; the user can press again.
    } finally {
      setBusy(false);
    }
  };

  const primary = invite
    ? {
        label: t('signIn.setup.accept'),
        url: `${site}/invite/${encodeURIComponent(invite.token)}`,
      }
    : { label: t('signIn.setup.setUp'), url: `${site}/onboarding` };

  return (
    <StatePage
      tag={t('signIn.setup.tag')}
      tone="info"
      icon={<KeyIcon />}
      title={
        invite ? t('signIn.setup.joinTitle', { workspace: invite.workspaceName }) : t('signIn.setup.title')
      }
      lead={invite ? t('signIn.setup.joinBody', { workspace: invite.workspaceName }) : t('signIn.setup.body')}
      actions={
        <>
          <Button variant="primary" size="lg" onClick={() => void host.openExternal(primary.url)}>
            {primary.label}
          </Button>
          <Button size="lg" loading={busy} onClick={() => void finished()}>
            {t('signIn.setup.finished')}
          </Button>
          <Button variant="ghost" size="lg" onClick={() => navigate('/me')}>
            {t('signIn.setup.myInterviews')}
          </Button>
        </>
      }
    />
  );
}
