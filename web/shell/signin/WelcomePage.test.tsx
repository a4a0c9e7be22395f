import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { PERSONA_STILL, PERSONA_VIDEO, PersonaFrame } from './WelcomePage';

describe("the welcome page's interviewer frame", () => {
  it('falls from the missing talking loop to the missing still to the brand mark, leaving nothing broken', async () => {
    const { container } = render(
      <LocaleProvider languages={['en-GB']}>
        <PersonaFrame />
      </LocaleProvider>,
    );
    // The media addresses resolve after the first paint.
    await act(async () => undefined);
    const video = container.querySelector('video');
    expect(video).toHaveAttribute('src', PERSONA_VIDEO);
    expect(video).toHaveAttribute('poster', PERSONA_STILL);

    fireEvent.error(video!);
    expect(container.querySelector('video')).toBeNull();
    const still = container.querySelector('img');
    expect(still).toHaveAttribute('src', PERSONA_STILL);

    fireEvent.error(still!);
    expect(container.querySelector('video, img')).toBeNull();
    expect(container.querySelector('.cv-persona-mark svg')).not.toBeNull();
    expect(screen.getByText('Amara · AI interviewer')).toBeInTheDocument();
  });
});
