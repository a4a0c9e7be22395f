// The details page's aside: the company, the role, one paragraph about the interview and the
// facts list (also shown in "About this interview").
import { useState } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { Dialog } from '../../frame/shared/ui/Dialog';
import { OrgTile } from '../../frame/shared/ui/OrgTile';
import { deadline, yourTime } from '../../i18n/format';
import { useT } from '../../i18n/LocaleProvider';
import { aboutSentence, hasJobFields, isVideo, kindIntroKey, needKey } from './details';
import type { PublicInterview } from './types';

function FactList({ interview }: { interview: PublicInterview }) {
  const t = useT();
  const { role, company } = interview;
  const level = [
    role.seniority && t.has(`join.seniority.${role.seniority}`) ? t(`join.seniority.${role.seniority}`) : '',
    role.location?.trim() ||
      (role.workMode && t.has(`join.workMode.${role.workMode}`) ? t(`join.workMode.${role.workMode}`) : ''),
  ]
    .filter(Boolean)
    .join(' · ');
  const files = interview.sharedFiles ?? [];
  const local = role.closesAt ? yourTime(role.closesAt, role.timeZone) : '';
  return (
    <dl className="cv-facts">
      <dt>{t('join.details.factLength')}</dt>
      <dd>{t('join.details.lengthValue', { minutes: role.durationMin ?? 0 })}</dd>
      {hasJobFields(role.kind) && level && (
        <>
          <dt>{t('join.details.factLevel')}</dt>
          <dd>{level}</dd>
        </>
      )}
      <dt>{t('join.details.factFormat')}</dt>
      <dd>{t(isVideo(role) ? 'join.details.formatVideo' : 'join.details.formatAudio')}</dd>
      <dt>{t('join.details.factNeed')}</dt>
      <dd>{t(needKey(role))}</dd>
      {role.allowAttachments && (
        <>
          <dt>{t('join.details.factFiles')}</dt>
          <dd>{t('join.details.filesValue')}</dd>
        </>
      )}
      {files.length > 0 && (
        <>
          <dt>{t('join.details.factYourFiles')}</dt>
          <dd>
            {t('join.details.yourFilesValue', {
              company: company.name,
              files: files.join(', '),
              count: files.length,
            })}
          </dd>
        </>
      )}
      {role.closesAt && (
        <>
          <dt>{t('join.details.factOpenUntil')}</dt>
          <dd>
            {deadline(role.closesAt, role.timeZone)}
            {local && <span className="cv-muted cv-below">{local}</span>}
          </dd>
        </>
      )}
    </dl>
  );
}

export function DetailsAside({ interview }: { interview: PublicInterview }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const { company, role } = interview;
  const about = aboutSentence(company.about);
  const intro = t(kindIntroKey(role.kind), { company: company.name });
  return (
    <aside className="cv-details-aside">
      <div className="cv-account">
        <OrgTile name={company.name} logoUrl={company.logoUrl} size={44} />
        <div>
          <strong>{company.name}</strong>
          {company.badge && <div className="cv-muted">{company.badge}</div>}
        </div>
      </div>
      <h1 className="cv-title">{role.title}</h1>
      <p className="cv-lead">{about ? `${about} ${intro}` : intro}</p>
      <FactList interview={interview} />
      <Button variant="ghost" size="sm" className="cv-start" onClick={() => setOpen(true)}>
        {t('join.details.moreDetails')}
      </Button>
      <Dialog
        open={open}
        title={t('join.details.aboutTitle')}
        onClose={() => setOpen(false)}
        footer={<Button onClick={() => setOpen(false)}>{t('join.details.close')}</Button>}
      >
        <FactList interview={interview} />
      </Dialog>
    </aside>
  );
}
