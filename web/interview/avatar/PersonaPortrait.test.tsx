import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { PersonaPortrait } from './PersonaPortrait';

const builtIn = { id: 'amara', name: 'Amara' };
const customWithPhoto = { id: 'c1', name: 'Jo Bloggs', custom: true, photoUrl: 'https://photos.test/jo.png' };

const photo = (container: HTMLElement) => container.querySelector('img');

describe('the interviewer portrait', () => {
  it.each([
    {
      what: 'a built-in persona whose still is missing',
      persona: builtIn,
      src: './personas/amara.jpg',
      text: 'A',
    },
    {
      what: 'a custom character whose photo fails',
      persona: customWithPhoto,
      src: customWithPhoto.photoUrl,
      text: 'JB',
    },
  ])('shows the named initials disc for $what, never a broken image', ({ persona, src, text }) => {
    const { container } = render(<PersonaPortrait persona={persona} />);
    // While the photo loads it stays hidden behind the disc.
    expect(photo(container)).toHaveAttribute('src', src);
    expect(photo(container)).not.toBeVisible();
    expect(screen.getByRole('img', { name: persona.name })).toHaveTextContent(text);

    fireEvent.error(photo(container)!);
    expect(photo(container)).toBeNull();
    const disc = screen.getByRole('img', { name: persona.name });
    expect(disc).toHaveClass('vl-room-initials');
    expect(disc).toHaveTextContent(text);
  });

  it('swaps the disc for the photo once the photo has loaded, keeping the name on it', () => {
    const { container } = render(<PersonaPortrait persona={builtIn} />);
    fireEvent.load(photo(container)!);
    const img = screen.getByRole('img', { name: 'Amara' });
    expect(img.tagName).toBe('IMG');
    expect(img).toBeVisible();
    expect(container.querySelector('.vl-room-initials')).toBeNull();
  });

  it('shows only initials for a custom character without a photo', () => {
    const { container } = render(
      <PersonaPortrait persona={{ id: 'c2', name: 'Ada Obi', custom: true, photoUrl: null }} />,
    );
    expect(photo(container)).toBeNull();
    expect(screen.getByRole('img', { name: 'Ada Obi' })).toHaveTextContent('AO');
  });

  it("tries another persona's photo after the last one failed", () => {
    const { container, rerender } = render(<PersonaPortrait persona={builtIn} />);
    fireEvent.error(photo(container)!);
    rerender(<PersonaPortrait persona={{ id: 'claire', name: 'Claire' }} />);
    expect(photo(container)).toHaveAttribute('src', './personas/claire.jpg');
    expect(screen.getByRole('img', { name: 'Claire' })).toHaveTextContent('C');
  });
});
