// The interviewer's still in the room: the photo once it has loaded, the initials disc
// before that and whenever the photo is missing or unreachable, so the stage never shows a
// broken image (no built-in still ships with the app, and a custom photo address can fail).
import { useState } from 'react';
import type { SessionPersona } from '../room/types';
import { initials, portraitOf } from './personas';

type PhotoState = { src: string; loaded: boolean };

export function PersonaPortrait({
  persona,
}: {
  persona: Pick<SessionPersona, 'id' | 'name' | 'custom' | 'photoUrl'>;
}) {
  const portrait = portraitOf(persona);
  const src = portrait.kind === 'image' ? portrait.src : null;
  // Keyed by address, so another persona's photo starts over rather than inheriting a failure.
  const [photo, setPhoto] = useState<PhotoState | null>(null);
  const failed = photo !== null && photo.src === src && !photo.loaded;
  const loaded = photo !== null && photo.src === src && photo.loaded;
  const text = portrait.kind === 'initials' ? portrait.text : initials(persona.name);
  return (
    <>
      {src && !failed && (
        // Loads while hidden; shown only once it has decoded.
        <img
          className="vl-room-portrait"
          src={src}
          alt={persona.name}
          hidden={!loaded}
          onLoad={() => setPhoto({ src, loaded: true })}
          onError={() => setPhoto({ src, loaded: false })}
        />
      )}
      {!loaded && (
        <div className="vl-room-portrait vl-room-initials" role="img" aria-label={persona.name}>
          <span aria-hidden="true">{text}</span>
        </div>
      )}
    </>
  );
}
