import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Chooser, type ChooserOption } from './Chooser';

const FEW: ChooserOption[] = [
  { value: 'cs', label: 'Camera' },
  { value: 'mi', label: 'Microphone' },
  { value: 'mo', label: 'Monitor', disabled: true },
  { value: 'sp', label: 'Speaker' },
];

const MANY: ChooserOption[] = ['Accra', 'Berlin', 'Cairo', 'Dubai', 'Lagos', 'London', 'Nairobi'].map(
  (l) => ({
    value: l.toLowerCase(),
    label: l,
  }),
);

function Harness({ options, onSearch }: { options: ChooserOption[]; onSearch?: (q: string) => void }) {
  const [value, setValue] = useState(options[0]?.value ?? '');
  return (
    <>
      <Chooser aria-label="Device" options={options} value={value} onChange={setValue} onSearch={onSearch} />
      <output data-testid="value">{value}</output>
      <button type="button">After</button>
    </>
  );
}

const value = () => screen.getByTestId('value').textContent;
const active = () => document.querySelector('.vl-chooser-active')?.textContent;

describe('Chooser keyboard', () => {
  afterEach(() => vi.useRealTimers());

  it('opens with arrows, moves past disabled options, jumps with Home and End, chooses with Enter', async () => {
    const user = userEvent.setup();
    render(<Harness options={FEW} />);
    const trigger = screen.getByRole('combobox', { name: 'Device' });
    trigger.focus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    expect(active()).toBe('Camera');
    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(active()).toBe('Speaker');
    await user.keyboard('{Home}');
    expect(active()).toBe('Camera');
    await user.keyboard('{End}{ArrowUp}{Enter}');
    expect(value()).toBe('mi');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger).toHaveFocus();
  });

  it('chooses with Space, closes without choosing on Escape and on Tab', async () => {
    const user = userEvent.setup();
    render(<Harness options={FEW} />);
    screen.getByRole('combobox').focus();
    await user.keyboard(' {End} ');
    expect(value()).toBe('sp');
    await user.keyboard('{Enter}{Home}{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(value()).toBe('sp');
    await user.keyboard('{Enter}{Home}');
    await user.tab();
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(value()).toBe('sp');
  });

  it('type-ahead matches a prefix and starts over after 700 ms without a key', () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    render(<Harness options={FEW} />);
    const trigger = screen.getByRole('combobox');
    const type = (key: string) => fireEvent.keyDown(trigger, { key });
    type('m');
    expect(active()).toBe('Microphone');
    vi.setSystemTime(300);
    type('i');
    expect(active()).toBe('Microphone');
    vi.setSystemTime(1100);
    type('s');
    expect(active()).toBe('Speaker');
    vi.setSystemTime(1500);
    type('c'); // "sc" matches nothing: stays
    expect(active()).toBe('Speaker');
    vi.setSystemTime(2300);
    type('c');
    expect(active()).toBe('Camera');
  });

  it('offers a search box above five options and asks for more 900 ms after typing stops', async () => {
    vi.useFakeTimers();
    const onSearch = vi.fn();
    render(<Harness options={MANY} onSearch={onSearch} />);
    fireEvent.click(screen.getByRole('combobox'));
    const search = screen.getByRole('searchbox');
    expect(search).toHaveFocus();
    fireEvent.change(search, { target: { value: 'lo' } });
    fireEvent.change(search, { target: { value: 'lon' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['London']);
    act(() => vi.advanceTimersByTime(899));
    expect(onSearch).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onSearch).toHaveBeenCalledWith('lon');
    expect(onSearch).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(value()).toBe('london');
  });
});
