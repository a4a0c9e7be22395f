// A whole interview in Chromium against the real service and voice engine: the candidate
// joins with a code, hears the greeting, answers by voice (a Flite recording played as the
// fake microphone), types an answer, ends the interview and sees the completion page; the
// service then holds the transcript and the score.
import { expect, test } from '@playwright/test';
import { spawnSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromiumArgs } from '../../playwright.config';
import { app, approveShownCode, recordOpenedUrls } from './accounts';

const CANDIDATE = { name: 'Adaeze Okafor', email: 'adaeze.room@example.com' };
const SPOKEN = 'I have worked in operations for five years';
const TYPED = 'I also keep the shift rota and the supplier list up to date';

function run(command: string, args: string[]) {
  const done = spawnSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  if (done.status !== 0) throw new Error(`${command} failed: ${done.stderr?.toString()}`);
}

/**
 * The microphone: silence while the interviewer greets, the spoken answer, then a long
 * silence so the answer ends; Chromium loops the file, which the long tail keeps apart.
 */
function microphoneWav(): string {
  const dir = mkdtempSync(join(tmpdir(), 'velmora-mic-'));
  const speech = join(dir, 'speech.wav');
  const out = join(dir, 'mic.wav');
  run('flite', ['-voice', 'slt', '-t', SPOKEN, '-o', speech]);
  run('sox', ['-n', '-r', '48000', '-c', '1', join(dir, 'lead.wav'), 'trim', '0', '25']);
  run('sox', ['-n', '-r', '48000', '-c', '1', join(dir, 'tail.wav'), 'trim', '0', '90']);
  run('sox', [speech, '-r', '48000', '-c', '1', join(dir, 'answer.wav')]);
  run('sox', [join(dir, 'lead.wav'), join(dir, 'answer.wav'), join(dir, 'tail.wav'), out]);
  return out;
}

test.use({
  launchOptions: {
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      ...chromiumArgs,
      `--use-file-for-fake-audio-capture=${microphoneWav()}`,
      '--autoplay-policy=no-user-gesture-required',
    ],
  },
});

function sql(query: string): string {
  const db = join(process.env.VELMORA_E2E_DATA ?? '', 'velmora.db');
  const done = spawnSync('sqlite3', ['-readonly', db, query], { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`sqlite3: ${done.stderr}`);
  return done.stdout.trim();
}

test('an interview by voice and text from the code to the completion page', async ({ page, browser }) => {
  test.setTimeout(180_000);
  await recordOpenedUrls(page);
  await page.goto(app());
  // The consent banner would cover the buttons at the foot of the details page.
  await page.getByRole('button', { name: 'Reject Non-Essential' }).click();

  // The code, then sign-in from the details page, which brings the candidate back.
  await page.getByRole('button', { name: 'Join an interview' }).click();
  await page.getByLabel('Interview code or link').fill('K7QM-4D2P');
  await page.getByRole('button', { name: 'Continue', exact: true }).click();
  // An account of its own: the seeded candidate is for the join tests, and an interview can
  // be taken once per person.
  await page.getByRole('button', { name: 'Create a free account' }).click();
  await approveShownCode(page, browser, {
    create: { name: CANDIDATE.name, email: CANDIDATE.email, hiring: false },
  });
  await page.getByRole('checkbox').check();
  await page.getByRole('button', { name: 'Continue to device check' }).click();
  // A new address is confirmed with the code the service e-mails (its outbox).
  const emailCode = page.getByLabel('Code from your email');
  await expect(emailCode).toBeVisible();
  const mailed = sql(
    `SELECT body FROM outbox WHERE to_email = '${CANDIDATE.email}' ORDER BY id DESC LIMIT 1`,
  );
  await emailCode.fill(/\b(\d{6})\b/.exec(mailed)?.[1] ?? '');
  await page.getByRole('button', { name: 'Confirm and continue' }).click();

  // The device check hands over to the room once the engine and the service answer.
  const start = page.getByRole('button', { name: 'Start interview' });
  await expect(start).toBeEnabled({ timeout: 30_000 });
  await start.click();

  const transcript = page.getByRole('complementary', { name: 'Live transcript' });
  const ai = transcript.locator('.vl-room-line-ai');
  const you = transcript.locator('.vl-room-line-you');

  // The greeting plays (its caption and line appear), then the spoken answer is written down.
  await expect(ai.first()).toBeVisible({ timeout: 30_000 });
  await expect(you.first()).toBeVisible({ timeout: 90_000 });
  await expect(you.first()).not.toContainText('Transcribing');
  await expect(you.first().locator('.vl-room-line-text')).toHaveText(/\w+/);
  await expect(you.first()).not.toContainText('typed');
  // The interviewer asks the next question.
  await expect(ai).toHaveCount(2, { timeout: 60_000 });

  // A typed answer.
  const box = page.getByRole('textbox', { name: 'Type your answer' });
  await expect(box).toBeEnabled({ timeout: 30_000 });
  await box.fill(TYPED);
  await box.press('Enter');
  await expect(transcript.getByText(TYPED)).toBeVisible();
  await expect(ai).toHaveCount(3, { timeout: 60_000 });

  // Ending.
  await page.getByRole('button', { name: 'End interview' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'End the interview now?' });
  await dialog.getByRole('button', { name: 'End interview' }).click();
  await expect(page.getByRole('heading', { level: 1, name: /^Thank(s| you), Adaeze\./ })).toBeVisible({
    timeout: 30_000,
  });
  await expect(page.getByText('2 given')).toBeVisible();

  // The service kept the transcript with both answers and scored the interview.
  const mine = `FROM interview_sessions WHERE purpose = 'interview' AND candidate_id =
    (SELECT id FROM candidates WHERE email = '${CANDIDATE.email}')`;
  await expect.poll(() => sql(`SELECT state ${mine}`), { timeout: 30_000 }).toBe('SCORED');
  expect(sql(`SELECT instr(transcript_json, '${TYPED}') > 0 ${mine}`)).toBe('1');
  expect(sql(`SELECT scoring_json IS NOT NULL ${mine}`)).toBe('1');
  expect(Number(sql(`SELECT score FROM candidates WHERE email = '${CANDIDATE.email}'`))).toBeGreaterThan(0);
});
