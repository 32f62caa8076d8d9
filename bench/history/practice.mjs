// A busy practice's Workspace for the patient history benchmark: 20,000 visits of 5,000 patients,
// the same every run. Most patients have a phone, some only an account, a few guests only a name.
export const VISITS = 20_000;
export const PATIENTS = 5_000;


const firstNames = [
  'محمد', 'أحمد', 'عبد الله', 'عبد الرحمن', 'عبد الكريم', 'علي', 'عمر', 'خالد', 'سامر', 'يوسف',
  'ليلى', 'رنا', 'هبة', 'مريم', 'سلمى', 'نور', 'فاطمة', 'زينب', 'دانة', 'لمى',
  'حسن', 'حسين', 'مازن', 'رامي', 'فادي', 'باسل', 'وسيم', 'طارق', 'نزار', 'جود',
  'سارة', 'ريم', 'هالة', 'منى', 'رهف', 'تالا', 'غنى', 'ميار', 'شهد', 'بتول',
  'إياد', 'أنس', 'بشار', 'ثائر', 'جهاد', 'حازم', 'راشد', 'زياد', 'سليم', 'شادي',
];
const familyNames = [
  'حداد', 'الشامي', 'العلي', 'قباني', 'درويش', 'منصور', 'نعمة', 'سليمان', 'حلبي', 'الخطيب',
  'الأحمد', 'الحسن', 'عثمان', 'يونس', 'إبراهيم', 'الزعبي', 'المصري', 'الحلبي', 'الدمشقي', 'الحمصي',
  'خوري', 'عيسى', 'موسى', 'صالح', 'ناصر', 'عباس', 'شاهين', 'كيالي', 'جبري', 'طرابلسي',
  'الرفاعي', 'البيطار', 'العطار', 'النجار', 'الحكيم', 'السقا', 'الخياط', 'القاسم', 'الجندي', 'الصباغ',
  'مرعي', 'زيدان', 'سرحان', 'ديب', 'حمدان', 'غانم', 'فارس', 'قاسم', 'نصار', 'هاشم',
  'الأيوبي', 'البزرة', 'الحفار', 'الدباغ', 'الزين', 'السمان', 'الشريف', 'الطباع', 'العظمة', 'الغزي',
  'القدسي', 'الكردي', 'اللحام', 'المالح', 'النوري', 'الهندي', 'الوزة', 'اليافي', 'بكداش', 'تللو',
  'جويجاتي', 'حتاحت', 'خانجي', 'دكاك', 'ربيع', 'زهرة', 'سكر', 'شمس', 'صواف', 'ضاهر',
  'طيارة', 'ظاظا', 'عرقسوسي', 'غراوي', 'فرحات', 'قطان', 'كحالة', 'لبابيدي', 'مهايني', 'نحاس',
  'هيكل', 'وهبة', 'يازجي', 'أبو شعر', 'أبو زيد', 'أبو حمدان', 'أبو الخير', 'أبو سمرة', 'أبو عرب', 'أبو راس',
];
const statuses = ['completed', 'completed', 'confirmed', 'pending', 'cancelled'];
const notes = ['متابعة دورية', 'حضر إلى العيادة دون موعد', 'حجز من الموقع', 'مراجعة نتائج التحاليل\nإعادة بعد أسبوعين', ''];

export function practice() {
  const patients = Array.from({ length: PATIENTS }, (_, i) => {
    const name = `${firstNames[i % firstNames.length]} ${familyNames[Math.floor(i / firstNames.length) % familyNames.length]}`;
    // Most have a phone; some are known by their account only, a few guests by their name only.
    const kind = i % 20;
    const phone = kind < 18 ? `09${String((i * 7919 + 12345) % 100_000_000).padStart(8, '0')}` : '';
    return { name, phone, uid: kind === 18 ? `patient-${i}` : '' };
  });
  const start = Date.UTC(2024, 0, 1);
  const appointments = Array.from({ length: VISITS }, (_, n) => {
    const patient = patients[(n * 2654435761) % PATIENTS];
    const day = new Date(start + ((n * 37) % 730) * 86_400_000).toISOString().slice(0, 10);
    return {
      id: n + 1,
      status: statuses[n % statuses.length],
      appointmentDate: day,
      appointmentTime: `${String(9 + (n % 10)).padStart(2, '0')}:${n % 2 ? '30' : '00'}`,
      patientName: patient.name,
      patientPhone: patient.phone,
      patientUid: patient.uid,
      clinicName: n % 3 ? 'عيادة المزة' : '',
      clinicAddress: 'جرمانا، ساحة الرئيس',
      patientNotes: notes[n % notes.length],
      isGuest: patient.uid === '',
      createdAt: `${day}T08:00:00.000Z`,
    };
  });
  return {
    staff: { role: 'doctor', name: 'د. سامر', userId: 'bench-doctor' },
    doctor: { id: 1, uid: 'bench-doctor', name: 'د. سامر الخطيب', publicationStatus: 'approved', clinics: [], shifts: [] },
    metrics: { totalAppointments: VISITS, todayAppointments: 0, pendingAppointments: 0, guestPendingAppointments: 0 },
    appointments,
  };
}
