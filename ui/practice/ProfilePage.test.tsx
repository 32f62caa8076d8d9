import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DoctorProfile, Workspace } from '../core/records';
import { ProfilePage } from './ProfilePage';

const doctor: DoctorProfile = {
  id: 1,
  name: 'د. سامر الخطيب',
  phone: '0944000001',
  email: 'doctor@kelvora.local',
  experience: 12,
  gender: 'male',
  bio: 'نبذة',
  consultationFee: 25000,
  publicationStatus: 'approved',
  clinics: [{ id: 7, name: 'المزة' }],
};

function workspaceOf(profile: DoctorProfile, role = 'doctor', staff: Partial<Workspace['staff']> = {}): Workspace {
  return { staff: { role, name: 'سامر', ...staff }, doctor: profile };
}

type Answer = Response | Error;
let answer: () => Answer;
let bodies: unknown[];

beforeEach(() => {
  bodies = [];
  answer = () => new Response(JSON.stringify({ data: {} }), { status: 200 });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_path: string, init?: RequestInit) => {
      bodies.push(JSON.parse(String(init?.body)));
      const a = answer();
      if (a instanceof Error) throw a;
      return a;
    }),
  );
});
afterEach(cleanup);

/** The shell's part: a refresh that settles once the new Workspace has been handed over. */
function Desk({ initial, next }: { initial: Workspace; next?: Workspace }) {
  const [workspace, setWorkspace] = useState(initial);
  const refresh = async () => {
    await new Promise((resolve) => setTimeout(resolve, 10));
    if (next) setWorkspace(next);
  };
  return <ProfilePage workspace={workspace} refresh={refresh} />;
}

const save = () => fireEvent.click(screen.getByRole('button', { name: 'حفظ التغييرات' }));

describe('doctor profile', () => {
  it('sends the eight values and confirms once the refreshed Workspace has arrived', async () => {
    render(<Desk initial={workspaceOf({ ...doctor, feeCurrency: undefined, appointmentDuration: 0 })} next={workspaceOf({ ...doctor, name: 'د. سامر' })} />);
    expect(screen.getByLabelText('العملة')).toHaveProperty('value', 'SYP');
    expect(screen.getByLabelText('مدة الموعد بالدقائق')).toHaveProperty('value', '30');
    fireEvent.change(screen.getByLabelText('اسم الطبيب'), { target: { value: '  د. سامر  ' } });
    fireEvent.change(screen.getByLabelText('سنوات الخبرة'), { target: { value: '' } });
    save();
    expect(screen.getByRole('button', { name: 'جاري الحفظ...' })).toHaveProperty('disabled', true);
    const confirmation = await screen.findByText('تم حفظ بيانات الملف المهني.');
    expect(confirmation.className).toBe('success-message');
    expect(screen.getByLabelText('اسم الطبيب')).toHaveProperty('value', 'د. سامر');
    expect(bodies).toEqual([
      {
        name: 'د. سامر',
        phone: '0944000001',
        experience: 0,
        gender: 'male',
        bio: 'نبذة',
        consultationFee: 25000,
        feeCurrency: 'SYP',
        appointmentDuration: 30,
      },
    ]);
  });

  it.each([
    ['a refusal shows the service text unchanged', () => new Response(JSON.stringify({ error: 'This profile value is already in use' }), { status: 409 }), 'This profile value is already in use'],
    ['a refusal with an unreadable body', () => new Response('<html>', { status: 502 }), 'تعذر حفظ الملف'],
    ['a request without answer shows the engine text', () => new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['a failure without any text', () => new Error(''), 'تعذر حفظ الملف'],
  ])('%s in the error style, entries kept', async (_case, failure, text) => {
    answer = failure;
    render(<Desk initial={workspaceOf(doctor)} />);
    fireEvent.change(screen.getByLabelText('نبذة قصيرة للمرضى'), { target: { value: 'نبذة جديدة' } });
    save();
    const message = await screen.findByText(text);
    expect(message.className).toBe('error');
    expect(screen.getByLabelText('نبذة قصيرة للمرضى')).toHaveProperty('value', 'نبذة جديدة');
    expect(screen.getByRole('button', { name: 'حفظ التغييرات' })).toHaveProperty('disabled', false);
  });

  it('the form holds the limits the service keeps', () => {
    render(<Desk initial={workspaceOf(doctor)} />);
    expect(screen.getByLabelText('اسم الطبيب')).toHaveProperty('maxLength', 120);
    expect(screen.getByLabelText('نبذة قصيرة للمرضى')).toHaveProperty('maxLength', 2000);
    expect(screen.getByLabelText('سنوات الخبرة')).toMatchObject({ min: '0', max: '80' });
  });

  it.each([
    ['experience above 80', 'سنوات الخبرة', '81', 'سنوات الخبرة يجب أن تكون بين 0 و80.'],
    ['a phone of 5 digits', 'رقم التواصل', '09 44 0', 'رقم التواصل يجب أن يتكون من 6 إلى 15 رقماً.'],
    ['a phone of 16 digits', 'رقم التواصل', '+963 944 000 000 0000', 'رقم التواصل يجب أن يتكون من 6 إلى 15 رقماً.'],
    ['a name of 121 characters', 'اسم الطبيب', 'س'.repeat(121), 'اسم الطبيب يجب ألا يزيد على 120 حرفاً.'],
    ['a biography of 2,001 characters', 'نبذة قصيرة للمرضى', 'ب'.repeat(2001), 'النبذة يجب ألا تزيد على 2000 حرف.'],
  ])('%s is refused on the page with the sentence the service would give, and not sent', async (_case, label, value, sentence) => {
    render(<Desk initial={workspaceOf(doctor)} />);
    // A value set by script (or a stored one) is not cut by the field's own limit.
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
    fireEvent.submit(screen.getByRole('button', { name: 'حفظ التغييرات' }).closest('form')!);
    const message = await screen.findByText(sentence);
    expect(message.className).toBe('error');
    expect(bodies).toEqual([]);
  });

  it('a Workspace with a changed doctor record replaces what is being typed; an unchanged one does not', () => {
    const { rerender } = render(<ProfilePage workspace={workspaceOf(doctor)} refresh={async () => {}} />);
    fireEvent.change(screen.getByLabelText('رقم التواصل'), { target: { value: '0999' } });
    rerender(<ProfilePage workspace={{ ...workspaceOf(doctor), doctor }} refresh={async () => {}} />);
    expect(screen.getByLabelText('رقم التواصل')).toHaveProperty('value', '0999');
    rerender(<ProfilePage workspace={workspaceOf({ ...doctor, phone: '0933' })} refresh={async () => {}} />);
    expect(screen.getByLabelText('رقم التواصل')).toHaveProperty('value', '0933');
  });

  it.each([
    ['approved', 'طبيب موثّق ومنشور', 'status-approved'],
    ['pending', 'بانتظار المراجعة', 'status-pending'],
    ['rejected', 'بانتظار المراجعة', 'status-rejected'],
  ])('publication %s reads "%s"', (publicationStatus, label, pillClass) => {
    render(<ProfilePage workspace={workspaceOf({ ...doctor, publicationStatus })} refresh={async () => {}} />);
    expect(screen.getByText(label).className).toContain(`status-pill ${pillClass}`);
  });

  it('shows the e-mail disabled and a stored length outside the list as it is', () => {
    render(<ProfilePage workspace={workspaceOf({ ...doctor, appointmentDuration: 25 })} refresh={async () => {}} />);
    expect(screen.getByLabelText('البريد الإلكتروني')).toHaveProperty('disabled', true);
    expect(screen.getByLabelText('مدة الموعد بالدقائق')).toHaveProperty('value', '25');
  });
});

describe('secretary profile', () => {
  it('reads the account without e-mail or phone and names the doctor', async () => {
    render(<ProfilePage workspace={workspaceOf(doctor, 'secretary', { name: 'نور الهدى' })} refresh={async () => {}} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('ملف العمل');
    expect(screen.getByText('سكرتيرة لدى د. سامر الخطيب')).toBeTruthy();
    expect(screen.getByText('لا يوجد بريد')).toBeTruthy();
    expect(screen.getByText('لا يوجد هاتف')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    await act(async () => {});
    expect(bodies).toEqual([]);
  });

  it("names the secretary's doctor by the staff record when it has one", () => {
    render(
      <ProfilePage
        workspace={workspaceOf(doctor, 'secretary', { doctorName: 'د. ليلى', email: 's@kelvora.local', phone: '0944000002' })}
        refresh={async () => {}}
      />,
    );
    expect(screen.getByText('سكرتيرة لدى د. ليلى')).toBeTruthy();
    expect(screen.getByText('s@kelvora.local')).toBeTruthy();
    expect(screen.getByText('0944000002')).toBeTruthy();
  });
});

